#include "game/online/online_services.h"

#include "framework/app/initializer.h"
#include "framework/core/log.h"
#include "framework/io/ini.h"
#include "game/app/media.h"

namespace thv {

namespace {
struct CNoWork {
    bool Run() { return true; }
};
CNoWork g_noWork;
std::vector<std::string> g_wordLists;
} // namespace

bren::ref_object<bren::CInitializer> CWSAInitializer(unsigned)
{
    return bren::ref_object<bren::CInitializer>(new bren::CInitializer(false, "WSAInitializer",
        bren::ref_object<bren::CInitializer::Action>(bren::make_result_delegate(&g_noWork, &CNoWork::Run)),
        bren::ref_object<bren::CInitializer::Action>(bren::make_result_delegate(&g_noWork, &CNoWork::Run))));
}

void LoadProhibitedWords()
{
    g_wordLists.clear();
    for (const char* kind : {"Char", "Name", "Word"}) {
        std::string name = std::string("PRH_") + kind + ".txt";
        if (OpenResource(name).empty())
            bren::WriteLog("NotFound:" + name);
        else
            g_wordLists.push_back(name);
    }
}

const std::vector<std::string>& GetProhibitedWordLists() { return g_wordLists; }

void PurgeOnlineRequests(bool) {}

bool CNetworkConfig::Load()
{
    bren::CIni ini("network.ini");
    loaded_ = ini.Load();
    return loaded_;
}

} // namespace thv
