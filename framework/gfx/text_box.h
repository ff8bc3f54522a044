/*
 * Declares three drawing nodes tied together by the edit node interface. CTextBox supplies the
 * drawing overrides and owns the sprites for text, caret and selection. CCompositionWindow derives
 * from the input method's node but keeps a whole CTextBox inside, so text, caret, scroll and
 * selection calls pass straight through to that box, while window attachment, the content
 * rectangle and composition drawing stay its own. CCandidateList keeps its lines as separately
 * allocated sprites.
 */
#pragma once
// The framework's concrete text entry: a text box that draws its text with a registered font,
// the composition window that shows the input method's composition over it, and the candidate
// list beside it.
#include <memory>
#include <string>
#include <vector>

#include "framework/app/ime_text_edit_node.h"
#include "framework/app/text_edit_node.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/sprite.h"

namespace bren {

// Declared ahead because CTextBox returns a reference to it; a reference needs no complete type,
// so the class itself can follow below.
class CCandidateList;

class CTextBox : public CTextEditNode {
public:
    // Throws the null-pointer exception for a font that is not registered.
    CTextBox(const std::string& font, int priority, const RECT* rect, bool makeCompositionWindow);

    // CCompositionWindow forwards its own DrawText, DrawCaret and DrawSelection to these
    // overrides, so a change here also alters how composition text looks.
    void DrawText(const GuiPair& origin) override;
    void DrawCaret(const GuiPair& position) override;
    void DrawSelection(const RECT& rect) override;

    // A const box still hands out a modifiable list, so holding the box by const reference does
    // not protect the list from changes.
    CCandidateList& GetCandidateList() const;
    CTextSprite& GetTextSprite() { return text_; }
    const CSprite2D& GetCaretSprite() const { return caret_; }

protected:
    CTextSprite text_;
    CSprite2D caret_;
    CSprite2D selection_;
};

// Apart from AddLine, the overrides are handed the edit node they act for, so the list declares no
// box field of its own.
class CCandidateList : public CImeCandidateNode {
public:
    CCandidateList(const std::string& font, int priority, CTextBoxImeHandle* owner);

    void Open(CImeTextEditNode& box) override;
    void Change(CImeTextEditNode& box) override;
    void Close(CImeTextEditNode& box) override;
    void AddLine(DWORD index, DWORD number, const char* candidate, const std::string& line) override;
    void Place(CImeTextEditNode& box) override;
    void DrawBackground(CImeTextEditNode& box) override;
    void ShowPage(CImeTextEditNode& box, DWORD first, DWORD count) override;
    void DrawPageIndicator(CImeTextEditNode& box, const POINT& at) override;
    void DrawSelection(CImeTextEditNode& box, const RECT& rect) override;

    const CTextSprite& GetCounter() const { return counter_; }
    const std::vector<std::unique_ptr<CTextSprite>>& GetItems() const { return items_; }

private:
    std::string font_;
    int priority_;
    CSprite2D highlight_;
    CSprite2D separator_;
    CTextSprite counter_;
    // Held by pointer so that a sprite keeps its address when the vector grows. GetItems returns a
    // const vector, yet the sprites behind its pointers remain modifiable.
    std::vector<std::unique_ptr<CTextSprite>> items_;
};

// A forwarding wrapper: the text state lives in box_, not in this object's own base. When a
// virtual is added to the base interface, a matching forward is needed here; otherwise the call
// reaches the inherited version, or leaves the class abstract, and box_ does not hear of it.
class CCompositionWindow : public CImeTextEditNode {
public:
    CCompositionWindow(const std::string& font, int priority, const RECT* ownerRect);

    GuiPair& GetContentSize(GuiPair& out) const override { return box_.GetContentSize(out); }
    RECT& GetContentRect(RECT& out) const override { return box_.GetContentRect(out); }
    // The reference is to the inner box's buffer, so edits made through it change the box
    // directly, and it must not be kept beyond this window's lifetime.
    CTextInputBuffer& GetLineBuffer() override { return box_.GetLineBuffer(); }
    void SetText(const std::string& text) override { box_.SetText(text); }
    const std::string& GetDrawBuffer() const override { return box_.GetDrawBuffer(); }
    void SetFocus() override { box_.SetFocus(); }
    void KillFocus() override { box_.KillFocus(); }
    bool IsFocused() const override { return box_.IsFocused(); }
    void SetUserFlag(bool on) override { box_.SetUserFlag(on); }
    bool GetUserFlag() const override { return box_.GetUserFlag(); }
    void SetVisible(bool on) override { box_.SetVisible(on); }
    bool IsVisible() const override { return box_.IsVisible(); }
    void SetCaretEnabled(bool on) override { box_.SetCaretEnabled(on); }
    bool IsCaretEnabled() const override { return box_.IsCaretEnabled(); }
    void SetCaretWhenUnfocused(bool on) override { box_.SetCaretWhenUnfocused(on); }
    bool IsCaretWhenUnfocused() const override { return box_.IsCaretWhenUnfocused(); }
    GuiPair& GetCaretScreenPos(GuiPair& out) const override { return box_.GetCaretScreenPos(out); }
    GuiPair& GetTextOrigin(GuiPair& out) const override { return box_.GetTextOrigin(out); }
    void SetCaretBlinkInterval(std::uint32_t frames) override { box_.SetCaretBlinkInterval(frames); }
    std::uint32_t GetCaretBlinkInterval() const override { return box_.GetCaretBlinkInterval(); }
    void RestartCaretBlink() override { box_.RestartCaretBlink(); }
    GuiPair& GetCaretPos(GuiPair& out) const override { return box_.GetCaretPos(out); }
    GuiPair& GetCaretSize(GuiPair& out) const override { return box_.GetCaretSize(out); }
    void SetCellSize(const GuiPair& size) override { box_.SetCellSize(size); }
    GuiPair GetCellSize() const override { return box_.GetCellSize(); }
    void SetLineHeight(std::int32_t h) override { box_.SetLineHeight(h); }
    std::int32_t GetLineHeight() const override { return box_.GetLineHeight(); }
    void SetScroll(const GuiPair& scroll) override { box_.SetScroll(scroll); }
    GuiPair GetScroll() const override { return box_.GetScroll(); }
    void SetSelectionAnchor(std::int32_t offset) override { box_.SetSelectionAnchor(offset); }
    std::int32_t GetSelectionStart() const override { return box_.GetSelectionStart(); }
    void SetSelectionEnd(std::int32_t offset) override { box_.SetSelectionEnd(offset); }
    std::int32_t GetSelectionEnd() const override { return box_.GetSelectionEnd(); }
    void ClearSelection() override { box_.ClearSelection(); }
    bool HasSelection() const override { return box_.HasSelection(); }
    void DrawFrame(const RECT& rect) override { box_.DrawFrame(rect); }
    void DrawText(const GuiPair& origin) override { box_.DrawText(origin); }
    void DrawCaret(const GuiPair& position) override { box_.DrawCaret(position); }
    void DrawSelection(const RECT& rect) override { box_.DrawSelection(rect); }

    void SetContentRect(const RECT* rect) override;
    bool AttachWindow(HWND window) override;
    void DetachWindow() override;
    void DrawCompositionBackground(const RECT& rect) override;
    void DrawCompositionRun(const ImeAttributeRun& run, const RECT& rect) override;

    CTextBox& GetBox() { return box_; }
    CCandidateList& GetCandidates() const;

private:
    // Declared before the two sprites, so it is built before them and destroyed after them.
    CTextBox box_;
    CSprite2D underline_;
    CSprite2D target_;
};

// A registered font's cell: character width and height; the null-pointer exception when the
// font is not registered.
GuiPair RegisteredFontCell(const std::string& font);

} // namespace bren
