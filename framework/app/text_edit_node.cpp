/*
 * Turns the messages of an attached window into edits of a text buffer and draws the text with
 * caret, highlight and composition. A message reaches OnChar or OnKeyDown through a handler
 * object, FilterKey gets the first chance to consume it, the buffer takes the rest, and
 * ScrollToCaret then follows the caret. Selection ends and caret are byte offsets; columns and
 * lines are worked out from them when a position is needed. A second node, the input window, is
 * attached to the same window while the input method is open. Drawing also advances the blink.
 */
#include "framework/app/text_edit_node.h"

#include <algorithm>

#include "framework/app/ime.h"
#include "framework/core/utility.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"

namespace bren {

namespace {

using Handler = bool (CTextEditNode::*)(HWND, UINT, WPARAM&, LPARAM&, LRESULT&);

// Adapts a member function to the handler interface. The node pointer is not owned, so the node
// has to clear its handlers before it goes away, as the destructor and DetachWindow do.
class CEditMessageHandler : public IWindowMessageHandler {
public:
    CEditMessageHandler(CTextEditNode* node, Handler fn) : node_(node), fn_(fn) {}
    bool Invoke(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result) override
    {
        return (node_->*fn_)(window, message, wParam, lParam, result);
    }

private:
    CTextEditNode* node_;
    Handler fn_;
};

bool KeyHeld(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

} // namespace

// The input window is itself a node, built with false here, which ends the recursion after one
// level. The qualified calls run this class's own versions, since no derived part exists yet.
CTextEditNode::CTextEditNode(bool makeInputWindow) : CGuiNode(0, 0, 0, 0)
{
    if (makeInputWindow)
        inputWindow_ = ref_object<CTextEditNode>(new CNullInputWindow());
    CTextEditNode::KillFocus();
    if (makeInputWindow)
        CTextEditNode::DetachInputWindow();
    blinkInterval_ = 15;
    const RECT empty{0, 0, 0, 0};
    // The cell size is still 0 here, so this stores the rectangle and leaves the buffer's page
    // size at its default.
    CTextEditNode::SetContentRect(&empty);
    scroll_ = {0, 0};
    anchor_ = selEnd_ = -1;
}

CTextEditNode::~CTextEditNode()
{
    // Balances the ImeFocusGained call of SetFocus when the node is destroyed while focused.
    if (focused_)
        platform::ImeFocusLost();
    // Leave the window alive: the wrapper may be its last handle.
    wrapper_.ClearHandlers();
    if (wrapper_.GetHwnd())
        wrapper_.Detach();
    secondHandle_.release();
    inputWindow_.release();
}

void CTextEditNode::SetContentRect(const RECT* rect)
{
    CGuiNode::SetContentRect(rect);
    const std::int32_t h = rect->bottom - rect->top;
    const std::int32_t c = cell_.second;
    // A page is the number of whole lines that fit: height 90 with cell height 20 gives 4. The
    // test on c comes first because it guards the division. A rectangle no taller than one cell
    // keeps the previous page size.
    if (c > 0 && c < h && h / c > 0)
        buffer_.SetPageLines(h / c);
}

void CTextEditNode::SetText(const std::string& text)
{
    buffer_.SetText(text);
    // A selection over the old text would point past the new one.
    ClearSelection();
}

// The result is a reference, so the empty string has to be static to outlive the call.
const std::string& CTextEditNode::GetInputComposition() const
{
    static const std::string none;
    return none;
}

void CTextEditNode::SetFocus()
{
    // The platform is told only on a change of state, so repeated SetFocus calls count as one
    // gain, matched by one loss in KillFocus.
    if (!focused_)
        platform::ImeFocusGained();
    focused_ = true;
    CImeContext context(wrapper_.GetHwnd());
    // Restricted kinds accept no two-byte characters, so the input method is closed for them.
    // Otherwise the input window joins in if the method is already open.
    if (GetInputKind() != 0)
        context.SetOpenStatus(false);
    else if (inputWindow_ && (IsInputWindowFocused() || context.GetOpenStatus()))
        AttachInputWindow();
}

void CTextEditNode::KillFocus()
{
    if (focused_)
        platform::ImeFocusLost();
    focused_ = false;
    // Tested because a node built without an input window also passes through here, from its own
    // constructor.
    if (inputWindow_)
        inputWindow_->DetachWindow();
}

void CTextEditNode::AttachInputWindow() { GetInputWindow().AttachWindow(wrapper_.GetHwnd()); }
void CTextEditNode::DetachInputWindow() { GetInputWindow().DetachWindow(); }
bool CTextEditNode::IsInputWindowFocused() const { return GetInputWindow().IsFocused(); }

void CTextEditNode::SetInputWindow(const ref_object<CTextEditNode>& window)
{
    // Detached before the handle is replaced: another owner may keep the old node alive, and its
    // handlers would go on receiving messages. The new one is not attached here; that waits for
    // the next SetFocus or open-status notification.
    GetInputWindow().DetachWindow();
    inputWindow_ = window;
}

CTextEditNode& CTextEditNode::GetInputWindow() const { return *inputWindow_.operator->(); }

GuiPair& CTextEditNode::GetCaretScreenPos(GuiPair& out) const
{
    GetCaretPos(out);
    out.first += GetContentX();
    out.second += GetContentY();
    return out;
}

GuiPair& CTextEditNode::GetTextOrigin(GuiPair& out) const
{
    out = {GetContentX() - scroll_.first, GetContentY() - scroll_.second};
    return out;
}

void CTextEditNode::SetCaretBlinkInterval(std::uint32_t frames)
{
    caretShown_ = true;
    blinkCounter_ = 0;
    // StepCaret divides by the interval, so 0 is raised to 1.
    blinkInterval_ = std::max<std::uint32_t>(frames, 1);
}

void CTextEditNode::RestartCaretBlink()
{
    caretShown_ = true;
    blinkCounter_ = 0;
}

// The result is relative to the content corner, with scrolling already taken off. With cells 8
// wide, column 5 and a scroll of 16, x is 40 - 16 = 24. It goes negative when the caret is left of
// or above the view.
GuiPair& CTextEditNode::GetCaretPos(GuiPair& out) const
{
    const std::int32_t caret = buffer_.GetCaret(true);
    out.first = cell_.first * buffer_.LocateColumn(caret, -1).second - scroll_.first;
    out.second = GetLineHeight() * buffer_.LineIndexOf(caret) - scroll_.second;
    return out;
}

GuiPair& CTextEditNode::GetCaretSize(GuiPair& out) const
{
    // A quarter of the cell, but at least 2: a cell of 16 gives 4, a cell of 4 gives 2.
    out = {std::max(cell_.first >> 2, 2), cell_.second};
    return out;
}

// A negative column or line count means "measure the text". The caret width and the underline
// width are added so that both still fit after the last column and line. An input window must be
// present.
void CTextEditNode::FitToText(std::int32_t x, std::int32_t y, std::int32_t columns, std::int32_t lines)
{
    CTextInputBuffer& b = GetLineBuffer();
    if (columns < 0) {
        columns = 2;
        // Visits each line through its end offset. For "ab\nabcd" the ends are 2 and 7, giving
        // columns 2 and 4, so the width is 4. The break at the text end also covers an empty last
        // line.
        for (std::int32_t start = 0; start >= 0 && start <= b.GetLength();) {
            const std::int32_t end = b.LineEndOf(start);
            columns = std::max(columns, b.LocateColumn(end, -1).second);
            if (end >= b.GetLength())
                break;
            start = end + 1;
        }
    }
    if (lines < 0)
        lines = b.LineIndexOf(b.GetLength()) + 1;
    GuiPair caret;
    GetCaretSize(caret);
    const RECT r{x, y, x + cell_.first * columns + caret.first,
                 y + cell_.second * lines + GetInputWindow().GetTargetUnderlineWidth()};
    CTextEditNode::SetContentRect(&r);
}

std::int32_t CTextEditNode::GetSelectionStart() const
{
    if (anchor_ < 0 || selEnd_ < 0)
        return -1;
    // Selecting backwards leaves the moving end below the anchor, so the two are ordered here.
    return std::min(anchor_, selEnd_);
}

std::int32_t CTextEditNode::GetSelectionEnd() const
{
    if (anchor_ < 0 || selEnd_ < 0)
        return -1;
    return std::max(anchor_, selEnd_);
}

bool CTextEditNode::AttachWindow(HWND window)
{
    RestartCaretBlink();
    wrapper_.AddHandler(WM_CHAR, ref_object<IWindowMessageHandler>(new CEditMessageHandler(this, &CTextEditNode::OnChar)));
    wrapper_.AddHandler(WM_KEYDOWN,
                        ref_object<IWindowMessageHandler>(new CEditMessageHandler(this, &CTextEditNode::OnKeyDown)));
    wrapper_.AddHandler(WM_IME_SETCONTEXT,
                        ref_object<IWindowMessageHandler>(new CEditMessageHandler(this, &CTextEditNode::OnImeSetContext)));
    wrapper_.AddHandler(WM_IME_NOTIFY,
                        ref_object<IWindowMessageHandler>(new CEditMessageHandler(this, &CTextEditNode::OnImeNotify)));
    return wrapper_.Attach(window);
}

void CTextEditNode::DetachWindow()
{
    wrapper_.ClearHandlers();
    wrapper_.Detach();
}

bool CTextEditNode::OnChar(HWND, UINT message, WPARAM& wParam, LPARAM&, LRESULT&)
{
    if (!IsFocused())
        return false;
    const auto c = static_cast<std::int32_t>(wParam);
    if (FilterKey(message, c))
        return false;
    const std::uint8_t low = static_cast<std::uint8_t>(c);
    // Only characters that can be inserted replace the selection. Ctrl+A, for instance, also
    // produces a WM_CHAR with code 1, which would otherwise delete what was just selected.
    if (HasSelection() && (c == 9 || c == 10 || c == 13 || (low != 0x7F && low > 0x1F)))
        DeleteRange(-1, 0);
    // One byte per message: the two halves of a two-byte character come in separate calls, and the
    // buffer pairs them.
    buffer_.InsertChar(low);
    ScrollToCaret(false);
    return false;
}

bool CTextEditNode::OnKeyDown(HWND, UINT message, WPARAM& wParam, LPARAM&, LRESULT&)
{
    if (!IsFocused())
        return false;
    const auto k = static_cast<std::int32_t>(wParam);
    if (FilterKey(message, k))
        return false;
    if (k != VK_SHIFT && k != VK_CONTROL)
        RestartCaretBlink();
    // Taken before the buffer moves the caret, since UpdateSelection needs the old position as a
    // possible anchor.
    const std::int32_t before = buffer_.GetCaret(true);
    buffer_.OnKeyDown(k);
    UpdateSelection(k, before);
    ScrollToCaret(k == VK_PRIOR || k == VK_NEXT);
    return false;
}

bool CTextEditNode::OnImeSetContext(HWND, UINT, WPARAM&, LPARAM&, LRESULT&) { return true; }

bool CTextEditNode::OnImeNotify(HWND window, UINT, WPARAM& wParam, LPARAM&, LRESULT&)
{
    if (!IsFocused() || wParam != IMN_SETOPENSTATUS)
        return false;
    CImeContext context(window);
    // Opening the method on a restricted field is undone at once; on a free field the input window
    // follows the open state.
    if (GetInputKind() != 0)
        context.SetOpenStatus(false);
    else if (context.GetOpenStatus())
        AttachInputWindow();
    else
        DetachInputWindow();
    return false;
}

void CTextEditNode::ScrollToCaret(bool pageMove)
{
    if (!IsAutoScroll())
        return;
    GuiPair p, z, content;
    GetCaretPos(p);
    GetCaretSize(z);
    GetContentSize(content);
    GuiPair s = scroll_;
    // Room is kept for the character at the caret too, two cells if it has two bytes. At the text
    // end the string is empty and one cell is kept.
    const std::int32_t w = cell_.first * (buffer_.GetCharAtCaret().size() == 2 ? 2 : 1);
    if (p.first + z.first + w > content.first)
        s.first += p.first + z.first + w - content.first;
    else if (p.first < 0)
        s.first += p.first;
    if (pageMove) {
        // After a page key the caret's line becomes the top line, instead of the view moving by
        // the least amount.
        s.second = buffer_.LineIndexOf(buffer_.GetCaret(true)) * cell_.second;
    } else {
        const std::int32_t b = p.second + z.second + GetInputWindow().GetTargetUnderlineWidth();
        if (b > content.second)
            s.second += b - content.second;
        else if (p.second < 0)
            s.second += p.second;
    }
    if (s != scroll_)
        SetScroll(s);
}

bool CTextEditNode::StepCaret()
{
    if (!caretEnabled_)
        return false;
    ++blinkCounter_;
    // Each call is one frame. With interval 15 the caret shows for calls 1 to 14, is hidden from
    // 15 to 29 and returns at 30.
    if (blinkCounter_ % blinkInterval_ == 0)
        caretShown_ = !caretShown_;
    return caretShown_;
}

void CTextEditNode::DeleteRange(std::int32_t offset, std::int32_t length)
{
    // An offset of -1 stands for the selection. Callers check HasSelection first: with none,
    // nothing is erased but the caret would still jump to 0.
    if (offset == -1) {
        offset = GetSelectionStart();
        length = GetSelectionEnd() - offset;
    }
    // A stale position (the text changed under the selection) is kept inside the text.
    const std::int32_t size = buffer_.GetLength();
    // The offset is clamped first so that size - offset cannot be negative. In a text of 5 bytes,
    // offset 3 and length 10 become 3 and 2.
    offset = std::clamp(offset, 0, size);
    length = std::clamp(length, 0, size - offset);
    buffer_.EraseBytes(offset, length);
    buffer_.SetCaret(offset, true);
    ClearSelection();
}

void CTextEditNode::UpdateSelection(std::int32_t key, std::int32_t caretBefore)
{
    const std::int32_t q = buffer_.GetCaret(true);
    if (KeyHeld(VK_SHIFT)) {
        // The anchor is set only while no range exists, so later Shift moves extend it. From caret
        // 4, Shift+Left twice over single bytes gives anchor 4 and end 3, then 2.
        if (GetSelectionStart() < 0)
            anchor_ = caretBefore;
        if (q != caretBefore)
            selEnd_ = q;
        return;
    }
    // Other keys keep the selection, because the WM_CHAR that follows a letter key still has to
    // replace it.
    switch (key) {
    case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT:
    case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
        if (HasSelection())
            ClearSelection();
        break;
    default:
        break;
    }
}

bool CTextEditNode::FilterKey(UINT message, std::int32_t key)
{
    if (message == WM_KEYDOWN && KeyHeld(VK_CONTROL)) {
        switch (key) {
        case 'A': SelectAll(); return true;
        case 'C': Copy(); return true;
        case 'V': Paste(); return true;
        case 'X': Cut(); return true;
        case 'Y': Redo(); return true;
        case 'Z': Undo(); return true;
        default: break;
        }
    }
    // Tested before the plain Delete case below, so Shift+Delete cuts to the clipboard instead of
    // merely erasing.
    if (message == WM_KEYDOWN && KeyHeld(VK_SHIFT)) {
        if (key == VK_INSERT) {
            Paste();
            return true;
        }
        if (key == VK_DELETE) {
            Cut();
            return true;
        }
    }
    // Delete arrives as a key and backspace as character 8. Without a selection both fall through
    // to the buffer, which removes one character.
    if ((message == WM_KEYDOWN && key == VK_DELETE) || (message == WM_CHAR && key == 8)) {
        if (HasSelection()) {
            DeleteRange(-1, 0);
            ScrollToCaret(false);
            return true;
        }
    }
    return false;
}

void CTextEditNode::SelectAll()
{
    // The caret goes to the start, so the view scrolls there. In an empty text both ends are 0,
    // which does not count as a selection.
    buffer_.SetCaret(0, true);
    anchor_ = 0;
    selEnd_ = buffer_.GetLength();
    ScrollToCaret(false);
}

void CTextEditNode::Copy()
{
    // Without this guard an empty string would replace the clipboard's content.
    if (!HasSelection())
        return;
    SetClipboardText(buffer_.Substring(GetSelectionStart(), GetSelectionEnd() - GetSelectionStart()));
}

void CTextEditNode::Cut()
{
    if (!HasSelection())
        return;
    const std::int32_t start = GetSelectionStart(), end = GetSelectionEnd();
    SetClipboardText(buffer_.Substring(start, end - start));
    DeleteRange(start, end - start);
    ScrollToCaret(false);
}

void CTextEditNode::Paste()
{
    // Leaves the caret where the selection began, so the pasted text takes its place.
    if (HasSelection())
        DeleteRange(-1, 0);
    buffer_.InsertText(GetClipboardText());
    ScrollToCaret(false);
}

void CTextEditNode::DrawFrame(const RECT&) { CGuiNode::Draw(); }

void CTextEditNode::DrawInputComposition() { GetInputWindow().DrawComposition(*this); }

void CTextEditNode::Draw()
{
    if (!IsVisible())
        return;
    RECT content{};
    GetContentRect(content);
    DrawFrame(content);
    GuiPair origin;
    DrawText(GetTextOrigin(origin));
    // The order of the tests matters: the blink stands still while an unfocused node hides its
    // caret, but keeps running while a composition covers it.
    if ((IsCaretWhenUnfocused() || IsFocused()) && StepCaret() &&
        (!inputWindow_ || inputWindow_->GetInputComposition().empty())) {
        GuiPair pos;
        DrawCaret(GetCaretScreenPos(pos));
    }
    if (HasSelection()) {
        CTextInputBuffer& b = GetLineBuffer();
        const std::int32_t start = GetSelectionStart(), end = GetSelectionEnd();
        const std::int32_t first = b.LineIndexOf(start), last = b.LineIndexOf(end);
        for (std::int32_t line = first; line <= last; ++line) {
            const std::int32_t lineStart = b.GetLineStart(line);
            const std::int32_t c0 = line == first ? b.LocateColumn(start, -1).second : 0;
            const std::int32_t c1 =
                line == last ? b.LocateColumn(end, -1).second : b.LocateColumn(b.LineEndOf(lineStart), -1).second + 1;
            RECT r;
            r.left = content.left - scroll_.first + cell_.first * c0;
            r.top = content.top - scroll_.second + GetLineHeight() * line;
            r.right = r.left + cell_.first * (c1 - c0);
            r.bottom = r.top + GetLineHeight();
            DrawSelection(r);
        }
    }
    // Drawn last so that the composition lies over the text and the highlight.
    if (inputWindow_ && IsInputWindowFocused() && inputWindow_->IsVisible() &&
        !inputWindow_->GetInputComposition().empty())
        DrawInputComposition();
}

} // namespace bren
