#pragma once
// The waypoint window: the player's registered waypoints grouped by their destination map's
// group, a selector over the groups and a list of the chosen group's waypoints with the current
// one flagged. A choice writes the destination map's name and the waypoint's entry text into the
// two variables the script named and closes; the journey is the script's.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/data/rpt_tables.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/windows/script_window.h"

namespace thv {

class CPlayerBase;

class CWaypointRow : public CGuiTextItem {
public:
    CWaypointRow(const std::string& text, CWaypointRecord* waypoint, bool current);

    // The current waypoint's row at half its alpha.
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override;

    CWaypointRecord* GetWaypoint() const { return waypoint_; }
    bool IsCurrent() const { return current_; }

private:
    CWaypointRecord* waypoint_;
    bool current_;
};

class CWaypointWindow : public CScriptWindow {
public:
    // currentId: the waypoint the player stands at, -1 for none.
    CWaypointWindow(CPlayerBase& player, const std::string& mapVariable, const std::string& entryVariable,
                    std::int32_t currentId);
    ~CWaypointWindow() override;

    static bren::ref_object<CWaypointWindow> Create(CPlayerBase& player, const std::string& mapVariable,
                                                    const std::string& entryVariable, std::int32_t currentId);

    void OnInput();

    CGuiSelector& GetSelector() { return *selector_; }
    CGuiList& GetList() { return *list_; }
    const std::vector<std::vector<CWaypointRecord*>>& GetGroups() const { return groups_; }
    std::int32_t GetCurrentId() const { return currentId_; }
    const std::string& GetMapVariable() const { return mapVariable_; }
    const std::string& GetEntryVariable() const { return entryVariable_; }

private:
    void FillList();
    void Close();
    CWaypointRow* CurrentRow() const;

    CPlayerBase* player_;
    std::int32_t currentId_;
    std::vector<std::vector<CWaypointRecord*>> groups_;
    std::string mapVariable_;
    std::string entryVariable_;
    bren::ref_object<CGuiSelector> selector_;
    bren::ref_object<CGuiList> list_;
};

} // namespace thv
