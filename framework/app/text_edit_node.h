/*
 * Keeps the view state of a text field (cell size, scroll, selection, blink and focus) next to the
 * buffer that holds its text. Almost every operation is virtual, so a derived field can replace
 * single steps, but it has to supply the drawing of text, caret and highlight. Setters mostly just
 * store their value, and its effect appears at the next draw, key or focus change. The input
 * window is a node of the same type held by shared handle, so calls can be passed on to it.
 */
#pragma once
// The base of every text-entry element: a 2D node owning a text input buffer that turns the
// messages of the window it is attached to into edits, with selection, clipboard shortcuts, a
// blinking caret, scrolling that keeps the caret in view, and the link to an input window that
// shows the input method's composition. Glyphs, caret and highlight are drawn by derived classes.
#include <cstdint>
#include <string>

#include "framework/app/gui_node.h"
#include "framework/app/text_input_buffer.h"
#include "framework/app/window_handle.h"

namespace bren {

class CTextEditNode : public CGuiNode {
public:
    explicit CTextEditNode(bool makeInputWindow);
    ~CTextEditNode() override;

    void SetContentRect(const RECT* rect) override;
    void Draw() override;

    virtual const CTextInputBuffer& GetBuffer() const { return buffer_; }
    // Line settings, FitToText and the highlight go through the virtual accessors, while typing,
    // caret movement and clipboard work on buffer_ directly. An override that returns another
    // buffer affects only the former.
    virtual CTextInputBuffer& GetLineBuffer() { return buffer_; }
    virtual void SetText(const std::string& text);
    virtual const std::string& GetDrawBuffer() const { return buffer_.GetText(); }
    // Unlike SetText, appending and inserting leave selection and scroll as they are.
    virtual void AppendText(const std::string& text) { buffer_.AppendText(text); }
    virtual void InsertText(const std::string& text) { buffer_.InsertText(text); }
    // A nonzero kind also keeps the input method closed, applied at the next SetFocus or
    // open-status notification.
    virtual void SetInputKind(std::int32_t kind) { buffer_.SetInputKind(kind); }
    virtual std::int32_t GetInputKind() const { return buffer_.GetInputKind(); }
    // Counted in bytes, so a two-byte character uses two. A negative value means no limit.
    virtual void SetMaxLength(std::int32_t bytes) { buffer_.SetMaxLength(bytes); }
    virtual std::int32_t GetMaxLength() const { return buffer_.GetMaxLength(); }
    virtual void SetAutoScroll(bool on) { autoScroll_ = on; }
    virtual bool IsAutoScroll() const { return autoScroll_; }
    virtual void SetFocus();
    virtual void KillFocus();
    virtual bool IsFocused() const { return focused_; }
    virtual void AttachInputWindow();
    virtual void DetachInputWindow();
    virtual bool IsInputWindowFocused() const;
    virtual void SetMultiLine(bool on) { GetLineBuffer().SetMultiLine(on); }
    virtual bool IsMultiLine() const { return GetBuffer().IsMultiLine(); }
    virtual void SetTabInput(bool on) { GetLineBuffer().SetTabInput(on); }
    virtual bool IsTabInput() const { return GetBuffer().IsTabInput(); }
    virtual void SetUserFlag(bool on) { userFlag_ = on; }
    virtual bool GetUserFlag() const { return userFlag_; }
    virtual void SetVisible(bool on) { visible_ = on; }
    virtual bool IsVisible() const { return visible_; }
    virtual void SetCaretEnabled(bool on) { caretEnabled_ = on; }
    virtual bool IsCaretEnabled() const { return caretEnabled_; }
    virtual void SetCaretWhenUnfocused(bool on) { caretWhenUnfocused_ = on; }
    virtual bool IsCaretWhenUnfocused() const { return caretWhenUnfocused_; }
    virtual GuiPair& GetCaretScreenPos(GuiPair& out) const;
    virtual GuiPair& GetTextOrigin(GuiPair& out) const;
    virtual void SetCaretBlinkInterval(std::uint32_t frames);
    virtual std::uint32_t GetCaretBlinkInterval() const { return blinkInterval_; }
    virtual void RestartCaretBlink();
    virtual GuiPair& GetCaretPos(GuiPair& out) const;
    virtual GuiPair& GetCaretSize(GuiPair& out) const;
    // Does not recompute the page size. Set the cell size before the content rectangle, or the
    // page keys keep their old step.
    virtual void SetCellSize(const GuiPair& size) { cell_ = size; }
    virtual GuiPair GetCellSize() const { return cell_; }
    virtual void FitToText(std::int32_t x, std::int32_t y, std::int32_t columns, std::int32_t lines);
    virtual void SetLineHeight(std::int32_t h) { lineHeight_ = h; }
    // A negative height means "same as the cell".
    virtual std::int32_t GetLineHeight() const { return lineHeight_ < 0 ? cell_.second : lineHeight_; }
    virtual void SetScroll(const GuiPair& scroll) { scroll_ = scroll; }
    virtual GuiPair GetScroll() const { return scroll_; }
    // Neither end is checked against the text here; DeleteRange clamps them when it uses them.
    virtual void SetSelectionAnchor(std::int32_t offset) { anchor_ = offset; }
    virtual std::int32_t GetSelectionStart() const;
    virtual void SetSelectionEnd(std::int32_t offset) { selEnd_ = offset; }
    virtual std::int32_t GetSelectionEnd() const;
    virtual void ClearSelection() { anchor_ = selEnd_ = -1; }
    // Equal ends are not a selection, even though GetSelectionStart then returns that offset and
    // not -1.
    virtual bool HasSelection() const { return anchor_ >= 0 && selEnd_ >= 0 && anchor_ != selEnd_; }
    virtual void DrawCandidateList() {}
    virtual bool AttachWindow(HWND window);
    virtual void DetachWindow();
    // The four message handlers share the signature that AttachWindow registers. They are
    // registered as pointers to virtual members, so an override in a derived class is the one
    // called.
    virtual bool OnChar(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnKeyDown(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnImeSetContext(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnImeNotify(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual void ScrollToCaret(bool pageMove);
    virtual bool StepCaret();
    virtual void DeleteRange(std::int32_t offset, std::int32_t length);
    virtual void UpdateSelection(std::int32_t key, std::int32_t caretBefore);
    // True means the key was consumed and must not reach the buffer.
    virtual bool FilterKey(UINT message, std::int32_t key);
    virtual void SelectAll();
    virtual void Copy();
    virtual void Cut();
    virtual void Paste();
    virtual void Undo() {}
    virtual void Redo() {}
    virtual void DrawFrame(const RECT& contentRect);
    // The origin already has the scroll taken off, so an implementation draws from it without
    // subtracting the scroll again.
    virtual void DrawText(const GuiPair& origin) = 0;
    virtual void DrawCaret(const GuiPair& position) = 0;
    virtual void DrawSelection(const RECT& rect) = 0;
    virtual void DrawInputComposition();

    // What the input method's node adds: its composition string, the width of the target
    // clause underline and the drawing of the composition over a parent.
    virtual const std::string& GetInputComposition() const;
    // Space reserved below the last line by FitToText and ScrollToCaret, so the underline of a
    // composition stays visible.
    virtual std::int32_t GetTargetUnderlineWidth() const { return 2; }
    virtual void DrawComposition(CTextEditNode&) {}

    // Releases the current input window (there must be one) and shares the given one.
    void SetInputWindow(const ref_object<CTextEditNode>& window);
    // Dereferences the handle unchecked; ask HasInputWindow first for a node built without one.
    CTextEditNode& GetInputWindow() const;
    bool HasInputWindow() const { return !inputWindow_.empty(); }
    CWindowMessageMap& GetWrapper() { return wrapper_; }

private:
    // Width of one display column and height of one line; a two-byte character takes two columns.
    GuiPair cell_{0, 0};
    bool focused_ = false;
    bool autoScroll_ = true;
    bool userFlag_ = false;
    bool visible_ = true;
    bool caretEnabled_ = true;
    bool caretWhenUnfocused_ = false;
    bool caretShown_ = true;
    std::uint32_t blinkCounter_ = 0;
    // Must stay above 0, as it is a divisor in StepCaret.
    std::uint32_t blinkInterval_ = 15;
    std::int32_t lineHeight_ = -1;
    // The end that stays put while Shift extends the selection, as a byte offset; -1 when unset.
    std::int32_t anchor_ = -1;
    // The end that follows the caret, so it may be smaller than the anchor.
    std::int32_t selEnd_ = -1;
    GuiPair scroll_{0, 0};
    ref_object<CTextEditNode> inputWindow_;
    ref_object<CTextEditNode> secondHandle_;
    // Its handlers point back to this node, which is why they are cleared before it is detached.
    CWindowMessageMap wrapper_;
    CTextInputBuffer buffer_;
};

// The input window a node has until the input method's own is set: attaches nowhere, draws
// nothing.
class CNullInputWindow : public CTextEditNode {
public:
    // Passing false is essential: with true the base constructor would create another of these
    // without end.
    CNullInputWindow() : CTextEditNode(false) {}
    bool AttachWindow(HWND) override { return true; }
    void DetachWindow() override {}
    void DrawFrame(const RECT&) override {}
    void DrawText(const GuiPair&) override {}
    void DrawCaret(const GuiPair&) override {}
    void DrawSelection(const RECT&) override {}
};

} // namespace bren
