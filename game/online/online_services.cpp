/*
 * Builds a start-up step whose two actions both answer true, bound to one file-wide object so that
 * the address the delegates hold stays valid; the version argument is ignored.
 */
#include "game/online/online_services.h"

#include "framework/app/initializer.h"

namespace thv {

namespace {
struct CNoWork {
    bool Run() { return true; }
};
CNoWork g_noWork;
} // namespace

bren::ref_object<bren::CInitializer> CWSAInitializer(unsigned)
{
    return bren::ref_object<bren::CInitializer>(new bren::CInitializer(false, "WSAInitializer",
        bren::ref_object<bren::CInitializer::Action>(bren::make_result_delegate(&g_noWork, &CNoWork::Run)),
        bren::ref_object<bren::CInitializer::Action>(bren::make_result_delegate(&g_noWork, &CNoWork::Run))));
}

} // namespace thv
