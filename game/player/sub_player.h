#pragma once
// A further seat of a user who already plays at another seat of the lobby: the seat (input
// device, head-up display, active hero, local variables, its own option set) is its own, every
// part of the user's saved state is the shared player's. It is never loaded or saved.
#include "game/player/player.h"

namespace thv {

// The user whose saved state the seat plays: the seat itself when it is a user, a further
// seat's shared user otherwise; null for null.
CPlayer* UserOfSeat(CPlayerBase* seat);

class CSubPlayer : public CPlayerCore {
public:
    CSubPlayer(const bren::ref_object<CPlayer>& shared, std::int32_t seatIndex);
    ~CSubPlayer() override;

    const bren::ref_object<CPlayer>& GetShared() const { return shared_; }

    std::pair<std::int32_t, std::int32_t> GetVersion() const override { return shared_->GetVersion(); }
    CPlayerBase* AddSeat(const bren::ref_object<CPlayer>& shared, std::int32_t seatIndex) override
    {
        return shared_->AddSeat(shared, seatIndex);
    }
    CPlayerBase& GetSeatOfHero(const CHero& hero) override { return shared_->GetSeatOfHero(hero); }
    std::string GetSavePath() const override { return shared_->GetSavePath(); }
    std::int32_t GetOnlineId() const override { return shared_->GetOnlineId(); }
    bool IsOnline() const override { return shared_->IsOnline(); }
    void SetOnline() override { shared_->SetOnline(); }
    void ClearOnline() override { shared_->ClearOnline(); }
    std::int32_t GetOnlineState() const override { return shared_->GetOnlineState(); }
    void SetOnlineState(std::int32_t state) override { shared_->SetOnlineState(state); }
    std::string GetName() const override { return shared_->GetName(); }
    bool Rename(std::int32_t onlineId, const std::string& name) override { return shared_->Rename(onlineId, name); }
    void QueueKill(std::uint32_t enemyId, std::int32_t dropIndex) override { shared_->QueueKill(enemyId, dropIndex); }
    EnemyLog& GetEnemyLog() override { return shared_->GetEnemyLog(); }
    bool AddQuestReward(std::uint32_t questId, const bren::ref_object<CItem>& item) override
    {
        return shared_->AddQuestReward(questId, item);
    }
    CQuestLogEntry& GetQuestLogEntry(std::uint32_t questId) override { return shared_->GetQuestLogEntry(questId); }
    void AddPayed(std::uint32_t amount) override { shared_->AddPayed(amount); }
    std::int64_t GetPayed() const override { return shared_->GetPayed(); }
    // The shared player's option set of this seat, whatever index is asked for.
    COptionSettings& GetOptionSettings(std::int32_t seatIndex) override;
    std::int64_t GetPlayTime(bool continuePlay) override { return shared_->GetPlayTime(continuePlay); }
    std::uint8_t GetGameMode() const override { return shared_->GetGameMode(); }
    void SetGameMode(std::uint8_t mode) override { shared_->SetGameMode(mode); }
    // "l_" and "local" name this seat's own variables; every other name the shared player's.
    CVariableStore& GetVariableStore(const std::string& name, std::int32_t heroId) override;
    bren::ref_object<CItemListBase> GetItemStore(const std::string& name, bool convert) override
    {
        return shared_->GetItemStore(name, convert);
    }
    CVariableStore& GetRegisterStore() override { return shared_->GetRegisterStore(); }
    CVariableStore& GetGlobalStore() override { return shared_->GetGlobalStore(); }
    std::vector<CWaypointRecord*>& GetWaypoints() override { return shared_->GetWaypoints(); }
    void FlushKills() override { shared_->FlushKills(); }
    HeroTable& GetHeroTable() override { return shared_->GetHeroTable(); }
    ExploredMaps& GetExploredMaps() override { return shared_->GetExploredMaps(); }
    bren::ref_object<CScoreRecord> FindScore(const std::string& key) const override { return shared_->FindScore(key); }
    bool RecordScore(const bren::ref_object<CScoreRecord>& score) override { return shared_->RecordScore(score); }

private:
    bren::ref_object<CPlayer> shared_;
};

} // namespace thv
