#pragma once
// The mission select: settles a finished mission handed over as "mis:", lists the missions of the
// player's game mode by sort id with an information panel, and offers for the current one: start
// it (on to the character select with a "msml:" handle), fetch its online ranking, upload the
// player's score, or back to the list.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/gfx/sprite.h"
#include "game/mission/msml.h"
#include "game/mission/score_record.h"
#include "game/online/net_wait_window.h"
#include "game/scenes/front_scene.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

class CNetResponse;
class CPlayer;

using MissionRef = bren::ref_object<CMsmlHeader>;
using ScoreRef = bren::ref_object<CScoreRecord>;

class CMissionListItem : public CGuiTextItem {
public:
    CMissionListItem(CPlayer* player, const MissionRef& mission);

    CPlayer* GetPlayer() const { return player_; }
    const MissionRef& GetMission() const { return mission_; }
    // The entries of the last successful ranking reply for this mission.
    std::vector<ScoreRef> rankingEntries;

private:
    CPlayer* player_;
    MissionRef mission_;
};

// Competition ranking in reply order: equal neighbours share a rank and the next lower score
// skips the shared places; a score above the one before it counts as a tie.
std::vector<std::int32_t> RankScores(const std::vector<std::int32_t>& totals);

// One row of the mission ranking view (the ranking window has its own rows): rank, score, date, player name and hero pictures in a frame;
// expanded, also the score details that have points.
class CMissionRankingRow : public CGuiListItem {
public:
    static constexpr std::int32_t kWidth = 430;
    static constexpr std::int32_t kCompactHeight = 40;

    CMissionRankingRow(std::int32_t rank, const ScoreRef& entry);
    ~CMissionRankingRow() override;

    std::int32_t GetWidth() const override { return frame_.GetWidth(); }
    std::int32_t GetHeight() const override { return frame_.GetHeight(); }
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override { (this->*draw_)(x, y, clip); }
    void SetAlpha(std::uint8_t alpha) override;
    void Update() override { frame_.RaiseEvent(CGuiWidget::EVENT_UPDATE); }

    void DrawCompact(std::int32_t x, std::int32_t y, const RECT* clip);
    void DrawExpanded(std::int32_t x, std::int32_t y, const RECT* clip);
    // Compact to expanded and back; true when it expanded.
    bool Toggle();
    bool IsExpanded() const { return draw_ == &CMissionRankingRow::DrawExpanded; }

    std::int32_t GetRank() const { return rank_; }
    const ScoreRef& GetEntry() const { return entry_; }
    const std::vector<bren::CSprite2D>& GetPictures() const { return pictures_; }
    const CGuiLabel& GetFrame() const { return frame_; }

private:
    using DrawFunction = void (CMissionRankingRow::*)(std::int32_t, std::int32_t, const RECT*);

    std::int32_t rank_;
    ScoreRef entry_;
    CGuiLabel frame_;
    std::vector<bren::CSprite2D> pictures_;
    DrawFunction draw_ = &CMissionRankingRow::DrawCompact;
    bren::CTextSprite text_;
    bren::CTextSprite details_;
};

class CMissionSelectTask : public CFrontScene<CMissionSelectTask> {
public:
    explicit CMissionSelectTask(const std::vector<std::string>& arguments);
    ~CMissionSelectTask() override;

    // The states; each answers 8 but the last, which removes the scene.
    DWORD UpdateList();
    DWORD UpdateCommands();
    DWORD UpdateWaitReply();
    DWORD UpdateRanking();
    DWORD UpdateUploadDone();
    DWORD OnFadeDone();

    void ShowMissionInfo();
    void ShowRankingView(bool ranking);
    void RequestRanking();
    void UploadScore();

    // Throws "null" / "out of Index"; only while the list has rows.
    CMissionListItem& GetCurrentRow() const;

    const std::vector<MissionRef>& GetMissions() const { return missions_; }
    const CGuiList& GetMissionList() const { return list_; }
    CGuiList& GetRankingList() { return rankingList_; }
    const CGuiLabel& GetInfo() const { return info_; }
    const CGuiLabel& GetRankingTitle() const { return rankingTitle_; }
    const CGuiTickerLabel& GetHelp() const { return help_; }
    const CSpriteHolder& GetButtons() const { return buttons_; }
    CNetWaitWindow& GetWaitWindow() { return *wait_; }
    std::int32_t GetReplyStatus() const { return replyStatus_; }
    const MissionRef& GetChosen() const { return chosen_; }

private:
    void SettleMissionResult(const ScoreRef& result);
    void ReloadFirstPlayer();
    void BuildList();
    std::string CurrentKey() const;
    void BackToList();
    void ChooseMission();
    void Leave();
    void HandleRankingReply(const CNetResponse& response);

    CGuiEmblem emblem_;
    CGuiTickerLabel help_;
    CGuiList list_;
    CGuiLabel info_;
    CSpriteHolder buttons_;
    CGuiLabel rankingTitle_;
    CGuiList rankingList_;
    bren::ref_object<CNetWaitWindow> wait_;
    std::int32_t replyStatus_ = 0;
    std::uint8_t requestKind_ = 0;
    std::vector<MissionRef> missions_;
    MissionRef chosen_;
};

// The label's text with the footer on its last lines: the footer's line count decides how many
// lines of the body fit above it.
void SetLabelTextWithFooter(CGuiLabel& label, const std::string& body, const std::string& footer);

} // namespace thv
