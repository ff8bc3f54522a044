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

CPlayer::VariableStore& CPlayer::StoreOf(const std::string& name, std::int32_t hero)
{
    static const struct {
        const char* prefix;
        const char* store;
    } kPrefixes[] = {{"register", "rg"}, {"rg", "rg"}, {"global", "g_"}, {"g_", "g_"}, {"local", "l_"},
                     {"l_", "l_"}, {"hero", "hr"}, {"hr", "hr"}, {"sc", "sc"}, {"fr", "fr"}};
    for (const auto& p : kPrefixes)
        if (name.compare(0, std::char_traits<char>::length(p.prefix), p.prefix) == 0)
            return stores_[p.store];
    return heroStores_[hero == kCurrentHero ? heroId_ : hero];
}

bren::CTypedValue* CPlayer::GetVariable(const std::string& name, std::int32_t hero)
{
    if (name.size() <= 2) {
        bren::WriteLog("Invalid Variable:" + name);
        return nullptr;
    }
    return &StoreOf(name, hero)[name];
}

void CPlayer::DeleteVariable(const std::string& name, std::int32_t hero) { StoreOf(name, hero).erase(name); }

void CPlayer::DeleteMatchingVariables(const std::string& prefix, std::int32_t hero)
{
    VariableStore& store = StoreOf(prefix, hero);
    for (auto it = store.lower_bound(prefix); it != store.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = store.erase(it);
}

void CPlayer::ClearVariables(const std::string& name, std::int32_t hero) { StoreOf(name, hero).clear(); }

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
