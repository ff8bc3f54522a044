/*
 * Lets the player pick a destination from waypoints grouped by the floor number of their maps. The
 * constructor sorts the usable waypoints into groups_, the selector chooses a group and FillList
 * rebuilds the rows for it. Confirming does not travel: OnInput writes the map name and the
 * waypoint's entry text into the two player variables named by the creator, then closes.
 * Cancelling leaves both variables as they were. Groups and rows hold plain pointers to the
 * player's waypoint records, so these must stay in place while the window is open.
 */
#include "game/ui/info_windows/waypoint_window.h"

#include <map>

#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/io/type_names.h"
#include "game/app/game_data.h"
#include "game/data/map_table.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/sub_player.h"

namespace thv {

namespace {

constexpr std::int32_t kListSize = 256;

// In scenario mode a waypoint is offered only once the story has opened it.
bool IsOpenedInScenario(CPlayerBase& player, const CWaypointRecord& waypoint)
{
    // Waypoint 5 is looked up as "scWay5" among the active hero's variables.
    const bren::CTypedValue& opened =
        player.GetActiveHero().GetVariable(bren::FormatString("scWay%d", static_cast<std::int32_t>(waypoint.id)));
    // Only a bool that is true opens the waypoint; a variable of another type counts as closed.
    // The type test must come first, since the data is then read as a bool.
    return opened.GetType() == bren::TYPE_BOOL && *static_cast<const bool*>(opened.GetData());
}

// The maps of one area map (one title) share a floor number: the waypoint groups.
std::uint8_t GroupOf(const CMapRecord& map) { return map.floor; }

std::string MapNameOf(CPlayerBase& player, CWaypointRecord& waypoint)
{
    std::string name;
    // The record's script runs for the user whose waypoints they are.
    waypoint.GetInfoText(name, UserOfSeat(&player));
    return name;
}

} // namespace

CWaypointRow::CWaypointRow(const std::string& text, CWaypointRecord* waypoint, bool current)
    : CGuiTextItem(text, 0, 0), waypoint_(waypoint), current_(current)
{
}

void CWaypointRow::Draw(std::int32_t x, std::int32_t y, const RECT* clip)
{
    if (!current_) {
        CGuiTextItem::Draw(x, y, clip);
        return;
    }
    // The current waypoint is drawn at half its alpha: 255 * 128 / 256 = 127.
    const BYTE alpha = static_cast<BYTE>(GetText().vertices[0].diffuse >> 24);
    TextSprite().SetAlpha(static_cast<BYTE>(alpha * 128 / 256), -1);
    CGuiTextItem::Draw(x, y, clip);
    // Without restoring the alpha, each further draw would halve what the last one left: 255, 127,
    // 63.
    TextSprite().SetAlpha(alpha, -1);
}

// ---------------------------------------------------------------------------------------------

CWaypointWindow::CWaypointWindow(CPlayerBase& player, const std::string& mapVariable, const std::string& entryVariable,
                                 std::int32_t currentId)
    : CScriptWindow(player), player_(&player), currentId_(currentId), mapVariable_(mapVariable),
      entryVariable_(entryVariable)
{
    selector_.reset(new CGuiSelector(0, 0, WindowLayout::kColumnWidth, WindowLayout::kSelectorHeight, ""));
    list_.reset(new CGuiList(true, true, 0, 0, kListSize, kListSize));
    SetState(&CWaypointWindow::OnInput);
    AddHandle(MakeHelpTicker(LookupText("info_waypt")));
    list_->SetPosition(bren::CenterOffset(640, list_->GetWidth()), bren::CenterOffset(480, list_->GetHeight()));
    list_->SetActive(true);
    AddHandle(list_);
    // The selector sits 4 pixels above the list, so the list has to be positioned first.
    selector_->SetPosition(list_->GetX(), list_->GetY() - selector_->GetHeight() - 4);
    selector_->wrap = true;
    selector_->SetActive(true);
    AddHandle(selector_);

    // Group 255 is a group like any other, so whether the current waypoint was seen is its own flag.
    std::map<std::uint8_t, std::vector<CWaypointRecord*>> byGroup;
    bool currentFound = false;
    std::uint8_t currentGroup = 0;
    for (CWaypointRecord* waypoint : player.GetWaypoints()) {
        if (waypoint == nullptr)
            continue;
        // The story variables matter in game mode 1 alone; other modes skip this test.
        if (player.GetGameMode() == 1 && !IsOpenedInScenario(player, *waypoint))
            continue;
        const CMapRecord* map = LookupMapInfo(MapNameOf(player, *waypoint));
        // A destination without map information cannot be travelled to.
        if (map == nullptr)
            continue;
        // The map keeps its keys ascending, so groups appear by floor number, while waypoints
        // inside a group keep the player's order. A group arises only with its first waypoint and
        // is therefore never empty, which front() below relies on.
        byGroup[GroupOf(*map)].push_back(waypoint);
        if (static_cast<std::int32_t>(waypoint->id) == currentId_) {
            currentFound = true;
            currentGroup = GroupOf(*map);
        }
    }
    for (auto& [group, waypoints] : byGroup) {
        // A position in groups_ is also the selector's index, as FillList assumes, so both must
        // grow in the same order.
        groups_.push_back(waypoints);
        // Quoted, so a "/" inside a name does not split it.
        selector_->SetChoices("\"" + waypoints.front()->label + "\"");
        // The size already includes the group just added: the third group gives index 2.
        if (currentFound && group == currentGroup)
            selector_->SetIndex(static_cast<std::int32_t>(groups_.size()) - 1);
    }
    // Comes after the selector's index is set, so the list opens on the group of the current
    // waypoint when that was found.
    FillList();
}

CWaypointWindow::~CWaypointWindow() = default;

bren::ref_object<CWaypointWindow> CWaypointWindow::Create(CPlayerBase& player, const std::string& mapVariable,
                                                          const std::string& entryVariable, std::int32_t currentId)
{
    return bren::ref_object<CWaypointWindow>(new CWaypointWindow(player, mapVariable, entryVariable, currentId));
}

void CWaypointWindow::FillList()
{
    list_->Clear();
    const std::int32_t index = selector_->index;
    // With no groups no index fits; the list stays empty and CurrentRow returns null.
    if (index < 0 || index >= static_cast<std::int32_t>(groups_.size()))
        return;
    for (CWaypointRecord* waypoint : groups_[static_cast<std::size_t>(index)]) {
        const bool current = static_cast<std::int32_t>(waypoint->id) == currentId_;
        const std::string text = current ? waypoint->text1 + LookupText("currentway") : waypoint->text1;
        list_->AppendItem(ListItemRef(new CWaypointRow(text, waypoint, current)));
    }
}

CWaypointRow* CWaypointWindow::CurrentRow() const
{
    if (list_->IsEmpty())
        return nullptr;
    ListItemRef item = list_->GetItem(-1);
    // The cast holds because FillList adds nothing but CWaypointRow.
    return static_cast<CWaypointRow*>(item.get(0));
}

void CWaypointWindow::Close()
{
    BroadcastFade(0, 4);
    SetState(&CScriptWindow::OnClosing);
}

// One command is handled per call, in the order confirm, cancel, selector, list. The list is
// skipped while left or right is set, even if the selector made no use of the key.
void CWaypointWindow::OnInput()
{
    const std::uint32_t bits = ReadCommands();
    if (bits & kCommandConfirm) {
        CWaypointRow* row = CurrentRow();
        // No waypoint listed: only cancel leaves.
        if (row == nullptr || row->IsCurrent()) {
            // Choosing the waypoint the player already stands at is refused too, and the window
            // stays open.
            Refuse();
            return;
        }
        CWaypointRecord& waypoint = *row->GetWaypoint();
        // The name is asked from the record again rather than kept from the constructor, where it
        // served only to find the map.
        player_->GetVariable(mapVariable_).SetString(MapNameOf(*player_, waypoint));
        player_->GetVariable(entryVariable_).SetString(waypoint.text2);
        Close();
        PlaySe(kSeAccept);
    } else if (bits & kCommandCancel) {
        Close();
        PlaySe(kSeBack);
    } else if (selector_->HandleKeys(bits)) {
        // Another group was chosen, so its rows must replace the old ones before the next confirm
        // reads CurrentRow.
        FillList();
        PlaySe(kSeCursor);
    } else if ((bits & (kCommandLeft | kCommandRight)) == 0 &&
               list_->HandleCursorKeys(GetMenuInput(GetInput(), true, true), true)) {
        PlaySe(kSeCursor);
    }
}

} // namespace thv
