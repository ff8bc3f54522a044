// Message files over any bytes: the load (header, includes through the cache, key buffer and key
// index), then the text of every key. The input is served as "fuzz.msg", so an include of that
// name closes a cycle; other include names are missing files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/exception.h"
#include "fuzz/fuzz_support.h"
#include "game/ui/messages/msg_file.h"

namespace {

fuzzsupport::MemoryFiles* g_files = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("msg");
    bren::SetMessageBoxHook(&fuzzsupport::QuietBox);
    auto* mounts = new bren::CMountList();
    mounts->Add(bren::ProviderRef(g_files = new fuzzsupport::MemoryFiles()));
    thv::GetMountList() = bren::ref_object<bren::CMountList>(mounts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    g_files->files["fuzz.msg"].assign(reinterpret_cast<const char*>(data), size);
    thv::GetMsgCache().Clear();
    try {
        thv::MsgRef file = thv::GetMsgCache().Get("fuzz.msg");
        for (std::size_t i = 0; i < file->GetKeyCount(); ++i)
            file->Get(file->GetKey(i));
        file->Get("missing key");
    } catch (const bren::Common::CException&) {
    }
    thv::GetMsgCache().Clear();
    return 0;
}
