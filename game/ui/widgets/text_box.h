#pragma once
// Text entry: the edit window (the framework's text box and its input-method window dressed in
// the game's skins) and the titled text box around it, which switches between an idle and an
// editing look, hooks the keyboard and input-method messages of a window while editing, turns
// the owner's input device off meanwhile and reports the start and end of editing as events 300
// and 301. The text lives in the edit buffer; owners set its limits (bytes of CP932 text), read
// it and check it themselves.
#include <cstdint>
#include <string>

#include "framework/app/input_device.h"
#include "framework/core/delegate.h"
#include "framework/gfx/gui_skin.h"
#include "framework/gfx/text_box.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

class CGuiEditWindow : public bren::CTextBox {
public:
    // frameSkin dresses the box; a non-empty imeBackground gives the composition display the
    // skin "wnd01" as background; candidateSkin dresses the candidate list.
    CGuiEditWindow(const std::string& font, int priority, const RECT* rect, bool withInputWindow,
                   const std::string& frameSkin, const std::string& imeBackground, const std::string& candidateSkin);

    void SetAlpha(std::uint8_t alpha) override;
    bren::GuiPair& GetContentSize(bren::GuiPair& out) const override;
    // The text keeps 4 pixels free above and below inside the frame.
    RECT& GetContentRect(RECT& out) const override;
    bren::GuiPair& GetTextOrigin(bren::GuiPair& out) const override;
    bren::GuiPair& GetCaretScreenPos(bren::GuiPair& out) const override;
    // In a box without new lines, CR and LF call onEnter and go no further.
    bool OnChar(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result) override;
    // A masked box draws one '*' per byte of its text, so a password is never shown on screen.
    void SetMasked(bool masked) { masked_ = masked; }
    const std::string& GetDrawBuffer() const override;

    bren::ref_object<bren::delegate> onEnter;

private:
    bool masked_ = false;
    mutable std::string maskedText_;
};

class CGuiTextBox : public CGuiLabel {
public:
    enum : std::int32_t { EVENT_BEGIN_EDIT = 300, EVENT_END_EDIT = 301 };

    // parentWindow: the window whose keyboard and input-method messages feed the edit window.
    CGuiTextBox(HWND parentWindow, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                const std::string& title, const std::string& font = "large",
                const std::string& skin = GetDefaultWindowSkin());
    ~CGuiTextBox() override;

    // rows x columns cells of cellWidth x cellHeight pixels.
    void Layout(std::int32_t rows, std::int32_t columns, std::int32_t cellWidth, std::int32_t cellHeight);
    void SetInputDevice(bren::CInputDevice* device) { inputDevice_ = device; }
    // For the confirm input while the box is active: ends editing (false) or starts it (true).
    bool CheckEnter();
    virtual void BeginEdit();
    virtual void EndEdit();
    bool IsEditing() const { return editWindow_.IsFocused(); }

    void Update() override;
    void DrawContent() override;
    void ApplyAlpha() override;

    CGuiEditWindow& GetEditWindow() { return editWindow_; }
    const CGuiHighlight& GetHighlight() const { return highlightPulse_; }
    HWND GetParentWindow() const { return parentWindow_; }

private:
    void OnEnterPressed() { enterPressed_ = true; }
    void ResetInputDevice(std::uint32_t state);

    CGuiEditWindow editWindow_;
    HWND parentWindow_;
    CGuiHighlight highlightPulse_;
    bren::ref_object<bren::CGuiLayout> editingCentre_;
    bren::ref_object<bren::CGuiFrame> editingCorners_;
    bren::ref_object<bren::CGuiLayout> idleCentre_;
    bren::ref_object<bren::CGuiFrame> idleCorners_;
    bren::CInputDevice* inputDevice_ = nullptr;
    bool enterPressed_ = false;
};

} // namespace thv
