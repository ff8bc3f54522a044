/*
 * Ties a further seat to the CPlayer that owns the user's state. The seat sets itself up and gets
 * its own gauge panel, then answers from its own locals and active hero where it can and passes
 * other requests to the shared player.
 */
#include "game/player/sub_player.h"

#include "game/ui/hud/hud_gauges.h"

namespace thv {

CSubPlayer::CSubPlayer(const bren::ref_object<CPlayer>& shared, std::int32_t seatIndex) : shared_(shared)
{
    SetUpSeat(seatIndex);
    gaugePanel_ = MakeGaugePanel(IsSystemUser());
}

CSubPlayer::~CSubPlayer()
{
    // RemoveSeat is reached through shared_, so the reference is given up last.
    ResetSeat();
    shared_->RemoveSeat(this);
    shared_.release();
}

CPlayer* UserOfSeat(CPlayerBase* seat)
{
    if (auto* user = dynamic_cast<CPlayer*>(seat))
        return user;
    // A null seat fails both casts and ends at the null return.
    if (auto* further = dynamic_cast<CSubPlayer*>(seat))
        return further->GetShared().get();
    return nullptr;
}

COptionSettings& CSubPlayer::GetOptionSettings(std::int32_t) { return shared_->GetOptionSettings(GetSeatIndex()); }

CVariableStore& CSubPlayer::GetVariableStore(const std::string& name, std::int32_t heroId)
{
    if ((name.size() >= 2 && name[0] == 'l' && name[1] == '_') || name == "local")
        return GetLocalStore();
    // The seat's own hero, not the shared player's active one.
    if (heroId == kActiveHero && !activeHero_.empty())
        heroId = activeHero_->GetId();
    return shared_->GetVariableStore(name, heroId);
}

} // namespace thv
