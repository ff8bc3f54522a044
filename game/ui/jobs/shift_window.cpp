/*
 * Shows the player the shift records one at a time: a selector over their names and, below it, a
 * text with a three by three grid of the members' places, their stat changes and the description.
 * The constructor adds the names in table order, so the selector's index is also the record's
 * index, and ShowShift turns that record into text. OnMain then redraws the text on each change of
 * choice until cancel closes the window. Nothing here changes the player or the records.
 */
#include "game/ui/jobs/shift_window.h"

#include <array>

#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "game/app/game_data.h"
#include "game/data/region_tables.h"

namespace thv {

namespace {

constexpr std::int32_t kScreenWidth = 640;
constexpr std::int32_t kScreenHeight = 480;
constexpr std::int32_t kTextWidth = 384;
constexpr std::int32_t kTextHeight = 256;
// The order has to match CShiftOption::deltas, which is used to index this array without a check.
// That array may therefore hold seven values at most.
const char* const kStatNames[] = {"HP", "Str", "Dex", "Vit", "Int", "Con", "Men"};

// The text of "shift" + a letter, from the string table of the running session.
std::string ShiftText(char letter) { return LookupText(std::string("shift") + letter); }

} // namespace

// Reports only the direction of each change, not its size. Deltas of 3, 0 and -1 with the rest
// zero give the label, then HP with the "shiftU" text and Dex with the "shiftD" text. If all are
// zero, the "shiftX" text stands alone.
std::string ShiftEffectLine(const CShiftOption& option, const std::string& label)
{
    std::string line = label;
    bool any = false;
    for (std::size_t i = 0; i < option.deltas.size(); ++i) {
        if (option.deltas[i] == 0)
            continue;
        any = true;
        line += "  ";
        line += kStatNames[i];
        line += ' ';
        line += ShiftText(option.deltas[i] > 0 ? 'U' : 'D');
    }
    if (!any)
        line += "  " + ShiftText('X');
    return line + "\n";
}

std::string ShiftInfoText(const CShiftRecord& record)
{
    const std::string a = ShiftText('A');
    const std::string b = ShiftText('B');
    const std::string c = ShiftText('C');
    const std::string empty = ShiftText('E');
    // The cells point to the local strings above, so the grid is valid only inside this function.
    // Filling it first gives every unclaimed cell the "shiftE" text.
    std::array<const std::string*, 9> cells;
    cells.fill(&empty);
    // A later member wins a shared cell; a cell byte past the grid places nobody.
    const std::pair<const CShiftOption*, const std::string*> members[] = {
        {&record.shiftA, &a}, {&record.shiftB, &b}, {&record.shiftC, &c}};
    for (const auto& [option, letter] : members) {
        const std::int32_t cell = GetShiftTable().GetCell(*option);
        if (cell >= 0)
            cells[static_cast<std::size_t>(cell)] = letter;
    }
    std::string text;
    // Keypad order: cells 6-8 on top, 0-2 at the bottom.
    for (std::size_t row : {6u, 3u, 0u})
        text += *cells[row] + "  " + *cells[row + 1] + "  " + *cells[row + 2] + "\n\n";
    text += ShiftEffectLine(record.shiftA, a);
    text += ShiftEffectLine(record.shiftB, b);
    text += ShiftEffectLine(record.shiftC, c);
    text += "\n" + record.description;
    return text;
}

CShiftInfoWindow::CShiftInfoWindow(CPlayerBase& player) : CScriptWindow(player)
{
    selector_.reset(new CGuiSelector(0, 0, kTextWidth, WindowLayout::kSelectorHeight, std::string()));
    text_.reset(new CGuiLabel(0, 0, kTextWidth, kTextHeight, std::string()));
    ticker_ = MakeHelpTicker(LookupText("info_shift"));
    AddHandle(ticker_);
    selector_->SetActive(true);
    selector_->wrap = true;
    AddHandle(selector_);
    text_->centreX = false;
    text_->centreY = false;
    text_->SetActive(true);
    AddHandle(text_);

    const std::int32_t space = kScreenHeight - ticker_->GetHeight();
    const std::int32_t y =
        bren::CenterOffset(space, selector_->GetHeight() + text_->GetHeight() + WindowLayout::kGap);
    selector_->SetPosition(bren::CenterOffset(kScreenWidth, selector_->GetWidth()), y);
    text_->SetPosition(bren::CenterOffset(kScreenWidth, text_->GetWidth()),
                       y + selector_->GetHeight() + WindowLayout::kGap);

    // Names are added one by one: a "/" inside a name must not split it.
    for (const CShiftRecord& record : GetShiftTable().GetRecords())
        selector_->SetChoices("\"" + record.name + "\"");
    // Must follow the filling of the selector, since it reads the selector's index to find the
    // record.
    ShowShift();
    SetState(&CShiftInfoWindow::OnMain);
}

bren::ref_object<CShiftInfoWindow> CShiftInfoWindow::Create(CPlayerBase& player)
{
    return bren::ref_object<CShiftInfoWindow>(new CShiftInfoWindow(player));
}

void CShiftInfoWindow::ShowShift()
{
    const std::vector<CShiftRecord>& records = GetShiftTable().GetRecords();
    // A negative index would wrap to a huge number in this cast, so the check below tests the sign
    // of the original value as well as the upper limit.
    const std::size_t i = static_cast<std::size_t>(selector_->index);
    // An empty table shows nothing; only cancel works.
    text_->SetText(selector_->index >= 0 && i < records.size() ? ShiftInfoText(records[i]) : std::string());
}

void CShiftInfoWindow::OnMain()
{
    const std::uint32_t flags = ReadMenuCommands();
    if (flags & kCommandCancel) {
        BeginClose();
        return;
    }
    // The text is rebuilt only when the selector reports a change, not on every call.
    if (selector_->HandleKeys(flags)) {
        ShowShift();
        PlaySe(kSeCursor);
    }
}

} // namespace thv
