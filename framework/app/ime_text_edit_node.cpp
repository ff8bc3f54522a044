/*
 * Passes input method messages from the hook on the game window to the text box and its candidate
 * view, and works out where both are drawn. For a composition or candidate message the hook first
 * lets its base class refresh the stored strings, runs and list, then calls the box, which copies
 * the text or notifies the view. Drawing takes another path: the parent edit node calls
 * DrawComposition, which lays out the clause runs at the parent's caret and then has the view draw
 * the current page. The view keeps no copy of the list but reads it through the hook, so the hook
 * must outlive it.
 */
#include "framework/app/ime_text_edit_node.h"

#include <algorithm>

#include "framework/core/log.h"

namespace bren {

namespace {

// The view a text box has until a visible one is set.
class CNullCandidateNode : public CImeCandidateNode {
public:
    using CImeCandidateNode::CImeCandidateNode;
    // The base drawing steps are pure or draw the node itself, so each one is emptied here;
    // callers can then use the view without testing whether a visible one was set.
    void ShowPage(CImeTextEditNode&, DWORD, DWORD) override {}
    void DrawPageIndicator(CImeTextEditNode&, const POINT&) override {}
    void DrawSelection(CImeTextEditNode&, const RECT&) override {}
    void DrawBackground(CImeTextEditNode&) override {}
};

} // namespace

CImeCandidateNode::CImeCandidateNode(CImeWindowHandle* owner) : CGuiNode(0, 0, 0, 0), owner_(owner) {}

// Measures the whole list, not just one page, so the window keeps its width while the user pages.
// Exceptions are logged here and do not travel back into the message handling that led to the
// call.
void CImeCandidateNode::Open(CImeTextEditNode& box)
{
    try {
        const CImeCandidateList& list = GetList();
        const DWORD count = list.Count(), pageSize = list.PageSize();
        maxCandidateLength_ = 0;
        for (DWORD c = 0; c < count; ++c) {
            const char* candidate = list.Candidate(c);
            const std::string text = candidate ? candidate : "";
            // A list without a page size numbers all candidates as one page.
            const DWORD number = (pageSize ? c % pageSize : c) + 1;
            // The raw candidate pointer may be null for a damaged entry, while the numbered text
            // is always a valid string. With a page size of 9, candidate 9 is numbered 1 again.
            AddLine(c, number, candidate, std::to_string(number) + " " + text);
            maxCandidateLength_ = std::max(maxCandidateLength_, static_cast<std::int32_t>(text.size()));
        }
        const auto shown = static_cast<std::int32_t>(std::min(count, pageSize));
        // Two columns are added for the number and the space after it, and one line for the page
        // indicator. With 8 by 16 cells, a longest text of 6 bytes and 9 shown lines, this gives
        // 64 by 164; the width never falls below 6 columns.
        SetContentSize(std::max(charWidth_ * (maxCandidateLength_ + 2), charWidth_ * 6),
                       lineHeight_ * shown + lineHeight_ + 4);
        // Comes after the size is set, because Place reads the size back to ask the box for a
        // position.
        Place(box);
    } catch (...) {
        GetLogStream() << "ex:" << 96 << "\n";
    }
}

void CImeCandidateNode::Place(CImeTextEditNode& box)
{
    try {
        GuiPair size;
        GetSize(size);
        const POINT p = box.GetCandidatePosition(SIZE{size.first, size.second}, nullptr);
        SetPosition(p.x, p.y);
    } catch (...) {
        GetLogStream() << "ex:" << 109 << "\n";
    }
}

// Draws the page holding the selection, in the order background, lines, indicator, selection. It
// relies on maxCandidateLength_ from the last Open for the width of the selection bar.
void CImeCandidateNode::UpdateSelection(CImeTextEditNode& box)
{
    try {
        const CImeCandidateList& list = GetList();
        // Also protects the remainder operations below from a zero page size.
        if (list.IsEmpty() || list.PageSize() == 0)
            return;
        DrawBackground(box);
        const DWORD pageSize = list.PageSize();
        // The page follows from the selection alone. With 20 candidates, 9 to a page and selection
        // 19, first is 18, the short last page has n = 2, and the selection bar lies on row 1.
        const DWORD first = list.PageIndex() * pageSize;
        DWORD n = pageSize;
        if (list.Count() < first + pageSize)
            n = list.Count() % pageSize;
        ShowPage(box, first, n);
        GuiPair pos, size;
        GetContentPosition(pos);
        GetContentSize(size);
        DrawPageIndicator(box, POINT{pos.first + size.first - 5 * charWidth_, pos.second + size.second - lineHeight_});
        RECT r;
        // Skips the number and its space, so the bar covers only the candidate text.
        r.left = pos.first + 2 * charWidth_;
        r.top = pos.second + lineHeight_ * static_cast<std::int32_t>(list.Selection() % pageSize);
        r.right = r.left + charWidth_ * maxCandidateLength_;
        r.bottom = r.top + lineHeight_;
        DrawSelection(box, r);
    } catch (...) {
        GetLogStream() << "ex:" << 157 << "\n";
    }
}

bool CTextBoxImeHandle::Attach(HWND window)
{
    // The hook goes in first; the cancel then drops a composition already under way in the window,
    // whatever Attach answered.
    const bool attached = CImeWindowHandle::Attach(window);
    CImeContext(window).CancelComposition();
    return attached;
}

bool CTextBoxImeHandle::Detach()
{
    // Cancelling needs the window, so it comes before the base class lets go of it.
    if (GetHwnd())
        CImeContext(GetHwnd()).CancelComposition();
    return CImeWindowHandle::Detach();
}

bool CTextBoxImeHandle::OnComposition(WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    // The base must run first: the box reads the composition string, runs and cursor that it
    // stores. Its answer is dropped in favour of the box's, and the candidate handlers below
    // follow the same pattern.
    CImeWindowHandle::OnComposition(wParam, lParam, result);
    return owner_->OnComposition(wParam, lParam, result);
}

bool CTextBoxImeHandle::OnOpenCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    CImeWindowHandle::OnOpenCandidate(wParam, lParam, result);
    return owner_->OnOpenCandidate(wParam, lParam, result);
}

bool CTextBoxImeHandle::OnChangeCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    CImeWindowHandle::OnChangeCandidate(wParam, lParam, result);
    return owner_->OnChangeCandidate(wParam, lParam, result);
}

bool CTextBoxImeHandle::OnCloseCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    CImeWindowHandle::OnCloseCandidate(wParam, lParam, result);
    return owner_->OnCloseCandidate(wParam, lParam, result);
}

CImeTextEditNode::CImeTextEditNode() : CTextEditNode(false), imeHandle_(this)
{
    candidateView_ = ref_object<CImeCandidateNode>(new CNullCandidateNode(&imeHandle_));
}

CImeTextEditNode::~CImeTextEditNode()
{
    candidateView_.release();
    imeHandle_.Detach();
}

void CImeTextEditNode::SetContentRect(const RECT* rect)
{
    CTextEditNode::SetContentRect(rect);
    // The list's position is derived from the content rectangle, so it is placed again once the
    // new one is stored.
    if (candidateView_)
        candidateView_->Place(*this);
}

bool CImeTextEditNode::AttachWindow(HWND window)
{
    // Virtual: a composition window keeps its focus in the box it draws with.
    SetFocus();
    return imeHandle_.Attach(window);
}

void CImeTextEditNode::DetachWindow()
{
    // Focus goes first; removing the hook then also cancels any composition still open.
    KillFocus();
    imeHandle_.Detach();
}

void CImeTextEditNode::SetAttributeColor(std::int32_t attribute, D3DCOLOR argb)
{
    // Attributes 0 to 3 have their own slots and all others, negative ones included, share slot 4,
    // so the index stays inside the array.
    attributeColors_[(attribute >= 0 && attribute <= 3) ? attribute : 4] = argb;
}

D3DCOLOR CImeTextEditNode::GetAttributeColor(std::int32_t attribute) const
{
    return attributeColors_[(attribute >= 0 && attribute <= 3) ? attribute : 4];
}

std::int32_t CImeTextEditNode::GetUnderlineWidthFor(std::int32_t attribute) const
{
    return (attribute == 1 || attribute == 3) ? targetUnderlineWidth_ : underlineWidth_;
}

// Answers the origin when no run has attribute 1. Otherwise the list goes two cells left of the
// content and just under the target underline: content at (100, 50), cells of 8 by 16 and an
// underline of 2 give (84, 68). Without a clip rectangle that is the result, and size is not used.
POINT CImeTextEditNode::GetCandidatePosition(const SIZE& size, const RECT* clip) const
{
    const auto& runs = imeHandle_.GetAttributeRuns();
    const auto target = std::find_if(runs.begin(), runs.end(), [](const ImeAttributeRun& r) { return r.attribute == 1; });
    if (target == runs.end() || target->length == 0)
        return POINT{0, 0};
    RECT content{};
    GetContentRect(content);
    const GuiPair cell = GetCellSize();
    POINT p{content.left - 2 * cell.first, content.top + cell.second + targetUnderlineWidth_};
    if (clip) {
        if (p.x < clip->left)
            p.x = clip->left;
        else if (p.x + size.cx > clip->right)
            p.x = clip->right - size.cx;
        // A list too tall for the space below flips above the text, then is held to the clip
        // edges. With content top 300, height 100 and a clip bottom of 350, y becomes 200.
        if (p.y + size.cy > clip->bottom)
            p.y = content.top - size.cy;
        if (p.y < clip->top)
            p.y = clip->top;
        else if (p.y + size.cy > clip->bottom)
            p.y = clip->bottom - size.cy;
    }
    return p;
}

void CImeTextEditNode::DrawComposition(CTextEditNode& parent)
{
    GuiPair caret;
    parent.GetCaretPos(caret);
    RECT parentContent{};
    parent.GetContentRect(parentContent);
    const std::int32_t x0 = caret.first + parentContent.left;
    const std::int32_t y0 = caret.second + parentContent.top;
    const GuiPair cell = GetCellSize();
    GuiPair caretSize;
    GetCaretSize(caretSize);
    const auto n = static_cast<std::int32_t>(GetDrawBuffer().size());
    // The caret's width is added so that a caret after the last cell still lies on the background.
    DrawCompositionBackground(RECT{x0, y0, x0 + n * cell.first + caretSize.first, y0 + cell.second});
    std::int32_t x = x0;
    for (const auto& run : imeHandle_.GetAttributeRuns()) {
        // Starting one pixel in leaves a gap between neighbouring clauses. With x0 = 100, cells 8
        // wide and runs of 4 and 2, the rectangles span 101 to 132 and 133 to 148.
        DrawCompositionRun(run, RECT{x + 1, y0, x + cell.first * run.length, y0 + cell.second + targetUnderlineWidth_});
        x += cell.first * run.length;
    }
    UpdateCandidateView();
}

void CImeTextEditNode::UpdateCandidateView() { candidateView_->UpdateSelection(*this); }

bool CImeTextEditNode::OnComposition(WPARAM&, LPARAM&, LRESULT&)
{
    const std::string& text = imeHandle_.GetCompositionString();
    SetText(text);
    const auto& runs = imeHandle_.GetAttributeRuns();
    // The input method's cursor is used only while the first run has attribute 0; otherwise, or
    // without runs, the caret goes to the end of the text.
    const std::int32_t caret = (runs.empty() || runs.front().attribute != 0)
                                   ? static_cast<std::int32_t>(text.size())
                                   : imeHandle_.GetCursorPosition();
    GetLineBuffer().SetCaret(caret, true);
    return false;
}

bool CImeTextEditNode::OnOpenCandidate(WPARAM&, LPARAM&, LRESULT&)
{
    candidateView_->Open(*this);
    return false;
}

bool CImeTextEditNode::OnChangeCandidate(WPARAM&, LPARAM&, LRESULT&)
{
    candidateView_->Change(*this);
    return false;
}

bool CImeTextEditNode::OnCloseCandidate(WPARAM&, LPARAM&, LRESULT&)
{
    candidateView_->Close(*this);
    return false;
}

} // namespace bren
