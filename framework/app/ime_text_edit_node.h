/*
 * Splits the work between a box that holds and lays out the composition, a hook that feeds it, and
 * a view that pages through candidates. The box owns the hook by value and the view by reference
 * count, while the hook and view point back with plain pointers. These base classes compute
 * rectangles and call empty or pure virtual drawing methods, so a visible box and view come from
 * derived classes. A replacement view is set with SetCandidateView and is then driven by the
 * hook's messages and by each DrawComposition.
 */
#pragma once
// The input method's own text entry: a text edit node that shows the composition string with
// clause colours and underlines, hooked to the game window while the input method is open, and
// the base of the candidate view that lists the input method's candidates page by page.
#include <cstdint>
#include <string>

#include "framework/app/gui_node.h"
#include "framework/app/ime.h"
#include "framework/app/text_edit_node.h"
#include "platform/d3d8/d3d_math_types.h"

namespace bren {

class CImeTextEditNode;

// Open measures the list and calls AddLine for every candidate; UpdateSelection later draws one
// page. Derived classes supply the drawing and may cache lines in AddLine.
class CImeCandidateNode : public CGuiNode {
public:
    explicit CImeCandidateNode(CImeWindowHandle* owner);

    virtual void Open(CImeTextEditNode& box);
    virtual void Change(CImeTextEditNode&) {}
    virtual void Close(CImeTextEditNode&) {}
    // Receives the index in the whole list, the number within its page counted from 1, the raw
    // text, which may be null, and the numbered text.
    virtual void AddLine(DWORD, DWORD, const char*, const std::string&) {}
    virtual void Place(CImeTextEditNode& box);
    virtual void UpdateSelection(CImeTextEditNode& box);
    virtual void DrawBackground(CImeTextEditNode&) { CGuiNode::Draw(); }
    // The arguments are the index of the page's first candidate in the whole list and the number
    // of candidates on it, which is smaller on a short last page.
    virtual void ShowPage(CImeTextEditNode& box, DWORD first, DWORD count) = 0;
    virtual void DrawPageIndicator(CImeTextEditNode& box, const POINT& at) = 0;
    virtual void DrawSelection(CImeTextEditNode& box, const RECT& rect) = 0;

    std::int32_t GetMaxCandidateLength() const { return maxCandidateLength_; }
    const CImeCandidateList& GetList() const { return owner_->GetCandidates(); }

protected:
    // Not owned; GetList reads through it on every call, so it must stay valid as long as the view
    // is used.
    CImeWindowHandle* owner_;
    // In bytes, without the number prefix; recomputed by each Open.
    std::int32_t maxCandidateLength_ = 0;
    // Nothing in this class sets the cell sizes, so a derived view must do so before Open; at zero
    // the list has no width.
    std::int32_t charWidth_ = 0;
    std::int32_t lineHeight_ = 0;
};

// The hook a text box embeds: reports compositions and candidate changes to its owner.
class CTextBoxImeHandle : public CImeWindowHandle {
public:
    // Passes 0 as the preferred page size. The owner is only stored here, which matters because
    // the box is still being constructed.
    explicit CTextBoxImeHandle(CImeTextEditNode* owner) : CImeWindowHandle(0), owner_(owner) {}
    bool Attach(HWND window) override;
    bool Detach() override;
    bool OnComposition(WPARAM& wParam, LPARAM& lParam, LRESULT& result) override;
    bool OnOpenCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT& result) override;
    bool OnChangeCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT& result) override;
    bool OnCloseCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT& result) override;

private:
    // The box that embeds this hook, so it outlives the hook.
    CImeTextEditNode* owner_;
};

class CImeTextEditNode : public CTextEditNode {
public:
    CImeTextEditNode();
    ~CImeTextEditNode() override;

    void SetContentRect(const RECT* rect) override;
    // Empty because the composition appears at another node's caret: the parent draws it through
    // DrawComposition, and the separate text, caret and selection steps are empty too.
    void Draw() override {}
    bool AttachWindow(HWND window) override;
    void DetachWindow() override;
    std::int32_t GetInputKind() const override { return 0; }
    std::int32_t GetMaxLength() const override { return -1; }
    bool IsAutoScroll() const override { return true; }
    bool IsInputWindowFocused() const override { return false; }
    bool IsMultiLine() const override { return false; }
    bool IsTabInput() const override { return false; }
    const std::string& GetInputComposition() const override { return imeHandle_.GetCompositionString(); }
    std::int32_t GetTargetUnderlineWidth() const override { return targetUnderlineWidth_; }
    void DrawComposition(CTextEditNode& parent) override;
    void DrawText(const GuiPair&) override {}
    void DrawCaret(const GuiPair&) override {}
    void DrawSelection(const RECT&) override {}

    virtual void SetAttributeColor(std::int32_t attribute, D3DCOLOR argb);
    virtual D3DCOLOR GetAttributeColor(std::int32_t attribute) const;
    virtual std::int32_t GetUnderlineWidth() const { return underlineWidth_; }
    virtual std::int32_t GetUnderlineWidthFor(std::int32_t attribute) const;
    virtual void SetUnderlineWidth(std::int32_t w) { underlineWidth_ = w; }
    virtual void SetTargetUnderlineWidth(std::int32_t w) { targetUnderlineWidth_ = w; }
    virtual std::int32_t GetTargetUnderlineWidthValue() const { return targetUnderlineWidth_; }
    virtual POINT GetCandidatePosition(const SIZE& size, const RECT* clip) const;
    // Called once per DrawComposition, before the runs, with a rectangle covering the whole text
    // and the caret.
    virtual void DrawCompositionBackground(const RECT&) {}
    // Called for each run from left to right; the rectangle reaches below the cell by the target
    // underline width, whichever attribute the run has.
    virtual void DrawCompositionRun(const ImeAttributeRun&, const RECT&) {}
    virtual void UpdateCandidateView();
    virtual bool OnComposition(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnOpenCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnChangeCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnCloseCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT& result);

    CTextBoxImeHandle& GetImeHandle() { return imeHandle_; }
    const ref_object<CImeCandidateNode>& GetCandidateView() const { return candidateView_; }
    // The view must not be null, since the message handlers and UpdateCandidateView use it without
    // a test. It should be built on this box's hook, or it will list another hook's candidates.
    void SetCandidateView(const ref_object<CImeCandidateNode>& view) { candidateView_ = view; }

private:
    // Declared before the view, so it is constructed first and destroyed last; the view holds a
    // pointer to it.
    CTextBoxImeHandle imeHandle_;
    // Indexed by attribute as ARGB: 0 black, 1 and 2 blue, 3 white, and red for everything else.
    D3DCOLOR attributeColors_[5] = {0xFF000000u, 0xFF0000FFu, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u};
    std::int32_t underlineWidth_ = 1;
    std::int32_t targetUnderlineWidth_ = 2;
    ref_object<CImeCandidateNode> candidateView_;
};

} // namespace bren
