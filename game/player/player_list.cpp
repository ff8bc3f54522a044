#include "game/player/player_list.h"

#include "framework/core/log.h"
#include "framework/io/file_stream.h"
#include "game/app/media.h"

namespace thv {

bool CPlayer::SelectHero(std::int32_t heroId)
{
    heroId_ = heroId;
    return true;
}

bool CPlayerList::LoadUser(const std::string& fileName)
{
    bool found = !bren::OpenFileForReading(GetSaveFolder() + fileName).empty();
    if (!found)
        found = !OpenResource(fileName).empty();
    if (!found) {
        bren::WriteLog("NotFound:" + fileName);
        return false;
    }
    std::string name = fileName;
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    Add(bren::ref_object<CPlayer>(new CPlayer(name)));
    return true;
}

} // namespace thv
