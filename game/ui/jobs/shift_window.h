#pragma once
// The attribute shift window: a reference page stepping through the shift table, showing for the
// chosen shift the three-by-three grid of its member places, what each member raises or lowers,
// and its description.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "game/ui/windows/script_window.h"

namespace thv {

struct CShiftRecord;
struct CShiftOption;

// The window's text for one shift record: grid, one line per member, description.
std::string ShiftInfoText(const CShiftRecord& record);
// One member's line: the label, then "  <stat> <up/down>" per changed stat, or "  " and the
// unchanged text.
std::string ShiftEffectLine(const CShiftOption& option, const std::string& label);

class CShiftInfoWindow : public CScriptWindow {
public:
    explicit CShiftInfoWindow(CPlayerBase& player);
    static bren::ref_object<CShiftInfoWindow> Create(CPlayerBase& player);

    void OnMain();
    void ShowShift();

    CGuiSelector& GetSelector() { return *selector_; }
    CGuiLabel& GetText() { return *text_; }
    CGuiTickerLabel& GetTicker() { return *ticker_; }

private:
    bren::ref_object<CGuiTickerLabel> ticker_;
    bren::ref_object<CGuiSelector> selector_;
    bren::ref_object<CGuiLabel> text_;
};

} // namespace thv
