#pragma once
// The window that closes an arena round: every group's fighters with their scores and the group
// totals, the winner, loser or draw emblems, and, when the player's group has won the last round,
// the definition's reward and mob-core rank, handed out as the window is built and shown after the
// screen darkens.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/ui/online/online_window.h"
#include "game/ui/widgets/gui_images.h"
#include "game/world/arena/arml.h"
#include "game/world/characters/character.h"

namespace thv {

class CPlayer;

// One fighter's hit-point slot at the round's end: a current, b base, c total.
struct ArenaFighterHp {
    std::int32_t current = 0;
    std::int32_t base = 0;
    std::int32_t total = 0;
};
// Group id -> its fighters in item order; empty for a fighter that is gone.
using ArenaFightRecord = std::map<std::int32_t, std::vector<std::optional<ArenaFighterHp>>>;

// The record of the scene's teams (a gone or non-character fighter reads as gone).
ArenaFightRecord ReadArenaFightRecord(const std::map<std::int32_t, std::vector<ActorEntry>>& teams);
// int(100 a / (b + c)), 0 when b + c is not above 0.
std::int32_t ArenaResultScore(const ArenaFighterHp& hp);

class CArenaResultPanel : public CGuiLabel {
public:
    static constexpr std::int32_t kSize = 160;
    static constexpr std::int32_t kLinePitch = 14;

    CArenaResultPanel(std::int32_t x, std::int32_t y, std::int32_t groupId, const std::string& name);
    // Appends the fighter's two lines; a gone fighter shows "---" and adds nothing.
    void AddFighter(const std::string& coreName, const std::optional<ArenaFighterHp>& hp);

    std::int32_t GetGroupId() const { return groupId_; }
    std::int32_t GetTotal() const { return total_; }

private:
    std::int32_t groupId_;
    std::int32_t total_ = 0;
};

class CArenaRankUpPanel : public CGuiLabel {
public:
    static constexpr std::int32_t kWidth = 320;
    explicit CArenaRankUpPanel(const std::vector<std::string>& lines);
};

class CArenaResultWindow : public COnlineWindow {
public:
    CArenaResultWindow(CPlayer& player, CArml& arml, const ArenaFightRecord& record);
    ~CArenaResultWindow() override;

    bool IsFinished() const override { return state_ == Idle || CWindowTask::IsFinished(); }
    bool GetResultFlag() const { return playerWon_ != 0; }

    enum State : std::uint8_t { ShowScores, Darken, ShowRewards, Idle };
    State GetState() const { return state_; }
    const std::vector<bren::ref_object<CArenaResultPanel>>& GetPanels() const { return panels_; }
    // The emblem image names in panel order ("ar_draw.tml" alone for a draw).
    std::vector<std::string> GetEmblemNames() const { return emblemNames_; }
    const std::vector<bren::ref_object<CGuiImage>>& GetEmblems() const { return emblems_; }
    CGuiPicture* GetShade() const { return shade_.get(); }
    const std::vector<bren::ref_object<CGuiWidget>>& GetResults() const { return results_; }

private:
    void Step();
    void HandOut(CPlayer& player, CArml& arml);

    std::vector<bren::ref_object<CArenaResultPanel>> panels_;
    std::vector<bren::ref_object<CGuiImage>> emblems_;
    std::vector<std::string> emblemNames_;
    bren::ref_object<CGuiPicture> shade_;
    std::vector<bren::ref_object<CGuiWidget>> results_;
    std::uint8_t playerWon_ = 0;
    State state_ = ShowScores;
};

} // namespace thv
