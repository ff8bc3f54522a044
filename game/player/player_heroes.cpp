// The heroes of a user: lookups, the listing order, healing, rebuilding a hero from its
// definition and adding the heroes the game data grants.
#include <algorithm>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/player/player.h"

namespace thv {

bren::ref_object<CHero>& CPlayer::GetHeroSlot(std::int32_t heroId)
{
    auto found = heroes_.find(heroId);
    if (found != heroes_.end())
        return found->second;
    // Callers should not ask for an absent id; they get an empty reference that no table holds.
    static thread_local bren::ref_object<CHero> none;
    none.release();
    return none;
}

std::vector<std::int32_t> CPlayer::ListHeroIds() const
{
    std::vector<std::pair<std::uint32_t, std::int32_t>> order;
    for (const auto& [id, hero] : heroes_) {
        const CHeroRecord* record = thv::GetHeroTable().Find(id);
        order.emplace_back(record ? record->valueA : 0u, id);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::int32_t> ids;
    for (const auto& entry : order)
        ids.push_back(entry.second);
    return ids;
}

VisualRef& CPlayer::BuildHeroVisual(VisualRef& out, std::int32_t heroId, const VmodRef& modification)
{
    bren::ref_object<CHero> hero = FindHero(heroId);
    if (hero.empty())
        throw bren::Common::CNullPointerException("null");
    return hero->BuildVisual(out, modification);
}

void CPlayer::RecoverHeroes(const std::string& which)
{
    if (which == "focus") {
        if (!activeHero_.empty())
            activeHero_->Heal();
    } else if (which == "all") {
        for (auto& entry : heroes_)
            if (!entry.second.empty())
                entry.second->Heal();
    } else if (bren::ref_object<CHero> hero = FindHero(ParseHeroRef(which)); !hero.empty()) {
        hero->Heal();
    }
}

bool CPlayer::ReloadHero(std::int32_t heroId, const std::string& definition)
{
    std::string text = definition;
    if (text.empty()) {
        const CHeroRecord* record = thv::GetHeroTable().Find(heroId);
        if (!record)
            throw bren::Common::CNullPointerException("null");
        text = record->creationText;
    }
    const std::int32_t active = activeHero_.empty() ? kActiveHero : activeHero_->GetId();
    bren::ref_object<CHero> hero(new CHero(*this, text, CHero::kNoHeroId));
    // What still points at the replaced hero (a character, a partner, an action, a page) keeps
    // a live one: it goes with the player.
    if (auto replaced = heroes_.find(heroId); replaced != heroes_.end() && !replaced->second.empty())
        replacedHeroes_.push_back(replaced->second);
    heroes_[heroId] = hero;
    if (heroId == active)
        SelectHero(heroId);
    return true;
}

bool CPlayer::IsHeroDefined(std::int32_t heroId)
{
    CHeroRecord* record = thv::GetHeroTable().Find(heroId);
    if (!record)
        return false;
    const std::uint8_t mode = GetGameMode();
    const bool modeScript = mode == 2 || mode == 3 || mode == 4 || mode == 6;
    bren::CScriptChunk& script = modeScript ? record->modeSetupScript : record->setupScript;
    if (script.IsEmpty())
        return false;
    return RunScript(script);
}

bool CPlayer::AddDefinedHeroes()
{
    const std::vector<std::int32_t> owned = ListHeroIds();
    CHeroTable& table = thv::GetHeroTable();
    if (!table.IsComplete())
        table.LoadAll();
    // The records may move while scripts run; walk the ids.
    std::vector<std::int32_t> ids;
    for (const CHeroRecord& record : table.Records())
        if (record.id >= 0)
            ids.push_back(record.id);
    bool added = false;
    for (std::int32_t id : ids) {
        if (std::find(owned.begin(), owned.end(), id) != owned.end() || !IsHeroDefined(id))
            continue;
        const CHeroRecord* record = table.Find(id);
        try {
            heroes_[id] = bren::ref_object<CHero>(record->creationText.empty()
                                                      ? new CHero(*this, id)
                                                      : new CHero(*this, record->creationText, CHero::kNoHeroId));
            added = true;
        } catch (const bren::Common::CException&) {
            // A record whose definition does not load grants nothing.
            heroes_.erase(id);
            bren::LogCaughtException();
        }
    }
    return added;
}

} // namespace thv
