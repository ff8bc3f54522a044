#include "game/resource/media.h"

#include <map>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "framework/io/archive.h"
#include "framework/io/stream_util.h"
#include "framework/io/table_file.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_file.h"
#include "framework/script/script_state.h"
#include "platform/win32/files.h"
#include "game/script/script_hosts.h"

namespace thv {

bren::ref_object<bren::CMountList>& GetMountList()
{
    static bren::ref_object<bren::CMountList> list(new bren::CMountList());
    return list;
}

bren::StreamRef OpenResource(const std::string& name) { return GetMountList()[0].Open(name); }

bool ReadResourceText(const std::string& name, std::string& text)
{
    bren::StreamRef stream = OpenResource(name);
    bren::ThrowIfNotFound(stream, name);
    const DWORD size = stream->GetSize();
    text.clear();
    if (size > 0x7fffffffu)
        return false;
    text.resize(size);
    return size == 0 || stream->Read(text.data(), size);
}

bool OpenTableResource(const std::string& name, bren::CKeyedTable& table)
{
    bren::StreamRef stream = OpenResource(name);
    bren::ThrowIfNotFound(stream, name);
    const bool opened = table.Open(stream);
    stream.release(); // the table keeps its own handle
    if (!opened)
        bren::WriteLog("Failed Load:" + name, "");
    return opened;
}

bool ReadTableResource(const std::string& name, bren::CKeyedTable& table)
{
    const bool opened = OpenTableResource(name, table);
    return (table.IsComplete() || table.LoadAll()) && opened;
}

void LoadTableResource(const std::string& name, bren::CKeyedTable& table)
{
    if (!OpenTableResource(name, table))
        throw bren::Common::CException("Failed Load:" + name);
}

bool RegisterArchive(const std::string& folder, const std::string& name)
{
    std::string path = folder + name + ".cr";
    bren::ref_object<bren::CArchive> archive(new bren::CArchive());
    if (!bren::FileExists(path) || !archive->Load(path))
        return false;
    return GetMountList()->Add(bren::ProviderRef(archive));
}

bool RegisterMedia()
{
    try {
        try {
            std::string media = bren::GetModuleDirectory() + "cr\\";
            std::string music = bren::GetModuleDirectory() + "bgm\\";
            for (const char* name : {"hro", "enm", "map", "eft", "a", "b", "c", "d"})
                if (!RegisterArchive(media, name))
                    throw bren::Common::CException(std::string("Failed Regist ") + name);
            // Scripts are found through the mount list.
            bren::SetScriptFileOpener(&OpenResource);
            {
                bren::CScriptState state;
                OpenHostLibraries(state, ScriptHost::MediaScript);
                bren::CScriptChunk chunk("media01.lua");
                state.Run(chunk);
            }
            if (!RegisterArchive(media, "se"))
                bren::WriteLog(std::string("Failed Regist SeResource"), std::string());
            bren::ref_object<bren::CArchive> bgm(new bren::CArchive());
            bgm->GetFallback().AddFolder(music, ".ogg");
            if (!GetMountList()->Add(bren::ProviderRef(bgm)))
                throw bren::Common::CException(std::string("Failed Regist BgmResource"));
            return true;
        } catch (...) {
            bren::LogCaughtException();
            return false;
        }
    } catch (...) {
        bren::WriteLog(bren::GetErrorText(GetLastError()), "unknown CatchHandler");
        return false;
    }
}

namespace {
// The voice sets asked for and the mount list they were asked of (held, so its address names only
// it): a list put in place since, as for another installation, starts the answers over.
struct VoiceMounts {
    bren::ref_object<bren::CMountList> list;
    std::map<std::int32_t, bool> sets;
};
} // namespace

bool RegisterVoiceArchive(std::int32_t voiceSet)
{
    if (voiceSet < 0)
        return false;
    // Process-wide because the mount list it answers for is (one resource system per process);
    // a new list, as a test installation puts in place, starts the answers over.
    static VoiceMounts voices;
    if (!(voices.list == GetMountList())) {
        voices.list = GetMountList();
        voices.sets.clear();
    }
    std::map<std::int32_t, bool>& cache = voices.sets;
    auto it = cache.find(voiceSet);
    if (it != cache.end())
        return it->second;
    std::string name = bren::FormatString("vo%03d", voiceSet);
    // Under the installation like every other archive, whatever the current folder is.
    bool mounted = RegisterArchive(bren::GetModuleDirectory() + "cr\\", name);
    if (!mounted)
        bren::WriteLog(bren::FormatString("NotFound vo%03d", voiceSet), std::string());
    cache[voiceSet] = mounted;
    return mounted;
}

const std::string& GetSaveFolder()
{
    // Follows the installation folder, which tests and --root may set after the first call.
    static std::string folder;
    folder = bren::GetModuleDirectory() + "save\\";
    return folder;
}

} // namespace thv
