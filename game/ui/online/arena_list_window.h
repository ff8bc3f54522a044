#pragma once
// The arena list: the entries the online service keeps for an arena, page by page, with the groups
// of the current entry below. The player picks an opponent (to challenge or to duel) and the
// window hands the chosen entry to the script's variables; without variable names it is the
// player's own entries, which can be deleted. Results list the rounds fought, two groups each.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/online/net_wait_window.h"
#include "game/ui/online/online_window.h"
#include "game/ui/widgets/gui_list.h"
#include "game/world/arena/arena_group.h"

namespace thv {

class CArml;
class CPlayer;

// The text of a listed round (not empty): a duel entry by "_arn_duel", another entry with its
// wins, a fought round as "first vs second"; each with its date and version.
std::string ArenaEntryText(const ArenaRound& round, bool duel);
// A round is listed when it has the wanted number of groups and every group that fails the entry
// check up to the cap is the player's own.
bool IsListableArenaRound(const ArenaRound& round, std::size_t groups, std::uint8_t cap, const std::string& own);

// One listed entry: its groups (copies; the items are shared) and the version its colour follows.
class CArenaEntryRow : public CGuiTextItem {
public:
    static constexpr std::uint32_t kOlder = 0x80FF80;
    static constexpr std::uint32_t kNewer = 0xFF8080;
    static constexpr std::uint32_t kLocked = 0xFFC040;

    CArenaEntryRow(const std::string& text, const ArenaRound& groups, const std::string& version);

    const ArenaRound& GetGroups() const { return groups_; }
    const std::string& GetVersion() const { return version_; }
    // The colour set from the version and the lock; 0 when the row keeps the list's own.
    std::uint32_t GetColour() const { return colour_; }

private:
    ArenaRound groups_;
    std::string version_;
    std::uint32_t colour_ = 0;
};

// The details of one group: its owner, its mob cores three to a label, and its comment.
class CArenaGroupPanel : public CGuiPanel {
public:
    static constexpr std::int32_t kHeight = 148;
    static constexpr std::int32_t kGap = 4;
    static constexpr std::int32_t kRowColumns = 18;
    static constexpr std::int32_t kWideComment = 79;
    static constexpr std::int32_t kNarrowComment = 36;

    // Three row labels for the duel layout, else one.
    CArenaGroupPanel(std::int32_t x, std::int32_t y, std::int32_t width, bool duel);

    // A label of c columns and r rows: 12 r + 8 high, and 6 c wide inside its 4-pixel frame
    // (so that a wrapped comment line fits).
    static std::int32_t LabelWidth(std::int32_t columns) { return 6 * columns + 8; }
    static std::int32_t LabelHeight(std::int32_t rows) { return 12 * rows + 8; }

    void Fill(const CArenaGroup& group);
    void Clear();

    void Update() override;
    void DrawContent() override;
    void SetActive(bool on) override;
    void SetAlpha(std::uint8_t alpha) override;
    void FadeTo(std::uint8_t target, std::int32_t frames) override;

    CGuiLabel& GetHeader() { return *header_; }
    std::size_t GetRowCount() const { return rows_.size(); }
    CGuiLabel& GetRow(std::size_t i) { return *rows_[i]; }
    CGuiLabel& GetComment() { return *comment_; }

private:
    template <class F>
    void ForEachPart(F f);

    bool duel_;
    bren::ref_object<CGuiLabel> header_;
    std::vector<bren::ref_object<CGuiLabel>> rows_;
    bren::ref_object<CGuiLabel> comment_;
};

class CArenaListWindow : public COnlineWindow {
public:
    static constexpr std::uint32_t kThrottleMs = 3000;
    static constexpr std::int32_t kPageRows = 8;
    static constexpr std::size_t kMostVariables = 5;

    // kind "result" lists fought rounds, "challenge" refuses newer entries, anything else lists
    // entries; no variable names make it the player's own entries (check and delete).
    CArenaListWindow(CPlayer& player, const std::string& mode, const std::string& kind,
                     const std::vector<std::string>& variables);
    ~CArenaListWindow() override;
    static bren::ref_object<CArenaListWindow> Create(CPlayer& player, const std::string& mode, const std::string& kind,
                                                     const std::vector<std::string>& variables);

    // States.
    void OnBrowse();
    void OnAwaitReply();
    void OnShowResult();
    void OnConfirmDelete();
    void OnConfirmVersion();
    void OnFinish();

    bool IsCheck() const { return variables_.empty(); }
    bool IsDuel() const { return mode_ == "duel"; }
    const std::string& GetFrom() const { return from_; }
    CGuiTickerLabel& GetTitle() { return *title_; }
    CGuiList& GetList() { return *list_; }
    CArenaEntryRow* Row(std::int32_t i);
    CNetWaitWindow& GetWaitWindow() { return *wait_; }
    CGuiLabel& GetVersionWarning() { return *versionWarning_; }
    std::size_t GetPanelCount() const { return panels_.size(); }
    CArenaGroupPanel& GetPanel(std::size_t i) { return *panels_[i]; }
    CGuiButton* GetDeleteButton() { return delete_.get(); }
    CGuiButton* GetCancelButton() { return cancel_.get(); }

    // The rows a reply adds (rounds that fit this window), in document order.
    std::vector<ListItemRef> MakeRows(CArml& document) const;

private:
    // False, with "err_busy" shown, when the last accepted request was under 3000 ms ago.
    bool Throttle();
    // Sends the fields when the throttle lets it; whether it went out.
    bool SendRequest(OnlineFieldsRef fields, bool remove);
    bool RequestList();
    bool RequestDelete();
    // Reads a successful reply into rows; the flags of the outcome.
    std::uint32_t ReadReply(const std::string& body);
    void RefreshPanels();
    void ShowPanelsActive(bool on);
    void Choose(CArenaEntryRow* row);
    void WriteResults();
    std::string EncodedName() const;

    CPlayer* player_;
    std::string mode_;
    std::string from_;
    bool challenge_;
    std::vector<std::string> variables_;
    bren::ref_object<CGuiTickerLabel> title_;
    bren::ref_object<CGuiList> list_;
    bren::ref_object<CNetWaitWindow> wait_;
    bren::ref_object<CGuiLabel> versionWarning_;
    std::vector<bren::ref_object<CArenaGroupPanel>> panels_;
    bren::ref_object<CGuiButton> delete_;
    bren::ref_object<CGuiButton> cancel_;
    CSpriteHolder buttons_;
    bool deletePending_ = false;
    bool requested_ = false;
    std::uint32_t lastRequestMs_ = 0;
    ListItemRef selected_;
};

} // namespace thv
