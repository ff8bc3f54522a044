/*
 * Draws an edit window and the titled box around it, and switches the box between an idle and an
 * editing look. Starting and ending an edit both run through events 300 and 301, whose handlers
 * attach or detach the parent window, swap the skin and set the input device. Enter travels from
 * OnChar through onEnter to a flag that the next Update turns into the end event. The edit window
 * is a member and not a child node, so the box passes on its alpha and sets its position itself
 * whenever it draws.
 */
#include "game/ui/widgets/text_box.h"

#include "framework/gfx/glyph_cache.h"

namespace thv {

namespace {

// The look of an edit window while editing and while idle.
constexpr const char* kEditingSkin = "wnd05";
constexpr const char* kIdleSkin = "wnd04";
// The input method's composition display.
constexpr const char* kCompositionSkin = "wnd01";
constexpr const char* kCandidateSkin = "wnd03";

// Composition colours by input-method attribute: input, target converted, converted, target not
// converted, input error.
constexpr D3DCOLOR kAttributeColours[5] = {0xFFFFFFFFu, 0xFF4040FFu, 0xFF4040FFu, 0xFF40FF40u, 0xFFFF4040u};

// The text drawn inside the frame keeps 4 pixels free above and below.
constexpr std::int32_t kTextInset = 4;

bren::ref_object<bren::CGuiLayout> Centre(const std::string& skin)
{
    return bren::ref_object<bren::CGuiLayout>(new bren::CGuiSkinCenter(skin, 0, 0, 0, 0));
}

bren::ref_object<bren::CGuiFrame> Corners(const std::string& skin)
{
    return bren::ref_object<bren::CGuiFrame>(new bren::CGuiSkinCorners(skin, 0, 0, 0, 0));
}

// The layout fills the middle and the drawer the corners, so both must come from the same skin
// name.
void Dress(bren::CGuiNode& node, const std::string& skin)
{
    node.SetLayout(Centre(skin));
    node.SetDrawer(Corners(skin));
}

} // namespace

// The masked copy has as many bytes as the text, so byte positions stay valid in both: "abc" gives
// "***", and one two-byte CP932 character gives "**". The returned reference is to a buffer that
// the next masked call rewrites.
const std::string& CGuiEditWindow::GetDrawBuffer() const
{
    const std::string& text = CTextBox::GetDrawBuffer();
    if (!masked_)
        return text;
    maskedText_.assign(text.size(), '*');
    return maskedText_;
}

CGuiEditWindow::CGuiEditWindow(const std::string& font, int priority, const RECT* rect, bool withInputWindow,
                               const std::string& frameSkin, const std::string& imeBackground,
                               const std::string& candidateSkin)
    : CTextBox(font, priority, rect, withInputWindow)
{
    if (!frameSkin.empty())
        Dress(*this, frameSkin);
    // The cast gives the braced list a single element type, without which the loop would not
    // compile.
    for (bren::CSprite2D* sprite : {static_cast<bren::CSprite2D*>(&text_), &caret_, &selection_})
        sprite->SetColor(0xFFFFFFFFu, -1);
    // Everything below applies only to a composition window; with another input window the
    // constructor ends here, so steps needed by every box belong above.
    auto* composition = dynamic_cast<bren::CCompositionWindow*>(&GetInputWindow());
    if (!composition)
        return;
    bren::CCandidateList& candidates = composition->GetCandidates();
    if (!candidateSkin.empty())
        Dress(candidates, candidateSkin);
    // The name only switches the background on: CGuiTextBox passes "wnd05" and the display still
    // wears "wnd01".
    if (!imeBackground.empty()) {
        composition->SetLayout(Centre(kCompositionSkin));
        composition->SetDrawer(bren::ref_object<bren::CGuiFrame>(new bren::CGuiNullFrame()));
    }
    composition->GetBox().GetTextSprite().SetColor(0xFFFFFFFFu, -1);
    for (std::int32_t attribute = 0; attribute < 5; ++attribute)
        composition->SetAttributeColor(attribute, kAttributeColours[attribute]);
}

void CGuiEditWindow::SetAlpha(std::uint8_t alpha)
{
    CTextBox::SetAlpha(alpha);
    text_.SetAlpha(alpha, -1);
}

// The free pixels above and below both come off the height: a base height of 40 leaves 32.
bren::GuiPair& CGuiEditWindow::GetContentSize(bren::GuiPair& out) const
{
    CTextBox::GetContentSize(out);
    out.second -= 2 * kTextInset;
    return out;
}

// Top and bottom move down together, so the height stays the base's: 10 to 42 becomes 14 to 46.
// The text origin and the caret move by the same amount and must change along with this.
RECT& CGuiEditWindow::GetContentRect(RECT& out) const
{
    CTextBox::GetContentRect(out);
    out.top += kTextInset;
    out.bottom += kTextInset;
    return out;
}

bren::GuiPair& CGuiEditWindow::GetCaretScreenPos(bren::GuiPair& out) const
{
    CTextBox::GetCaretScreenPos(out);
    out.second += kTextInset;
    return out;
}

bren::GuiPair& CGuiEditWindow::GetTextOrigin(bren::GuiPair& out) const
{
    CTextBox::GetTextOrigin(out);
    out.second += kTextInset;
    return out;
}

// 10 is LF and 13 is CR. They are swallowed even without an onEnter delegate, so a single-line
// buffer never receives them from here while focused.
bool CGuiEditWindow::OnChar(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    if (IsFocused() && !GetBuffer().IsMultiLine() && (wParam == 10 || wParam == 13)) {
        if (onEnter)
            onEnter->Invoke();
        return true;
    }
    return CTextBox::OnChar(window, message, wParam, lParam, result);
}

// ---------------------------------------------------------------------------------------------

CGuiTextBox::CGuiTextBox(HWND parentWindow, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                         const std::string& title, const std::string& font, const std::string& skin)
    : CGuiLabel(x, y, width, height, title, font, skin),
      editWindow_(bren::IsFontRegistered(bren::FindFont(font)) ? font : "large", 0, nullptr, true, kEditingSkin,
                  kEditingSkin, kCandidateSkin),
      parentWindow_(parentWindow), editingCentre_(Centre(kEditingSkin)), editingCorners_(Corners(kEditingSkin)),
      idleCentre_(Centre(kIdleSkin)), idleCorners_(Corners(kIdleSkin))
{
    highlightPulse_.Init(0x0000FF);
    AddHandler(EVENT_BEGIN_EDIT, MakeHandler(this, &CGuiTextBox::BeginEdit));
    AddHandler(EVENT_END_EDIT, MakeHandler(this, &CGuiTextBox::EndEdit));
    // Losing the active state ends an edit. The base constructor raised its own EVENT_DEACTIVATED
    // before this handler existed, so construction reports no end of editing. The cast and the
    // typed argument make the types MakeHandler deduces from receiver, method and argument agree.
    AddHandler(EVENT_DEACTIVATED, MakeHandler(static_cast<CGuiWidget*>(this), &CGuiWidget::RaiseEvent,
                                              std::int32_t{EVENT_END_EDIT}));
    editWindow_.onEnter = bren::ref_object<bren::delegate>(new bren::member_delegate<CGuiTextBox>(
        this, &CGuiTextBox::OnEnterPressed));
    // Replaces the editing skin given to the edit window's constructor, as a new box starts idle.
    editWindow_.SetLayout(idleCentre_);
    editWindow_.SetDrawer(idleCorners_);
}

// The edit window must let go of the parent window's messages before it is destroyed as a member.
CGuiTextBox::~CGuiTextBox()
{
    if (editWindow_.IsFocused()) {
        editWindow_.KillFocus();
        editWindow_.DetachWindow();
    }
}

// The 12 extra pixels are the gaps DrawContent leaves: 4 above the title, 4 between title and edit
// window, 4 below. One row of 16-pixel cells makes the edit window 26 high; with a 16-pixel title
// the content is 16 + 26 + 12 = 54.
void CGuiTextBox::Layout(std::int32_t rows, std::int32_t columns, std::int32_t cellWidth, std::int32_t cellHeight)
{
    editWindow_.SetContentWidth(columns * cellWidth + 2);
    editWindow_.SetHeight(rows * cellHeight + 10);
    SIZE title{0, 0};
    if (!GetText().empty())
        text_.GetTextSize(title, lineSpacing);
    SetContentHeight(title.cy + editWindow_.GetHeight() + 12);
    // Both looks keep the size, so swapping them does not move the text.
    for (const auto& centre : {idleCentre_, editingCentre_})
        centre->SetSize(editWindow_.Layout().GetWidth(), editWindow_.Layout().GetHeight());
}

// Raises events instead of calling BeginEdit or EndEdit, so handlers that owners added run too.
bool CGuiTextBox::CheckEnter()
{
    if (!IsActive())
        return false;
    if (editWindow_.IsFocused()) {
        RaiseEvent(EVENT_END_EDIT);
        return false;
    }
    RaiseEvent(EVENT_BEGIN_EDIT);
    return true;
}

void CGuiTextBox::ResetInputDevice(std::uint32_t state)
{
    if (!inputDevice_)
        return;
    inputDevice_->SetState(state);
    // Keys held at this moment do not count as new presses.
    inputDevice_->Fill(0x80, 0x80, 0xFFFF);
}

// Attaching comes before taking the focus, and EndEdit undoes the two in reverse. A repeated begin
// skips both but sets the look and the device again.
void CGuiTextBox::BeginEdit()
{
    if (!editWindow_.IsFocused()) {
        editWindow_.AttachWindow(parentWindow_);
        editWindow_.SetFocus();
    }
    editWindow_.SetLayout(editingCentre_);
    editWindow_.SetDrawer(editingCorners_);
    // Only the text box hears the keyboard while the player types.
    ResetInputDevice(2);
}

// Also runs on each deactivation, edit or not, so the device state is set even when the edit
// window had no focus.
void CGuiTextBox::EndEdit()
{
    if (editWindow_.IsFocused()) {
        editWindow_.KillFocus();
        editWindow_.DetachWindow();
        editWindow_.SetLayout(idleCentre_);
        editWindow_.SetDrawer(idleCorners_);
    }
    ResetInputDevice(7);
}

void CGuiTextBox::Update()
{
    CGuiWidget::Update();
    if (IsActive())
        highlightPulse_.Pulse();
    // Enter only set the flag, so the edit window is detached here and not inside its own OnChar
    // call. Clearing the flag first makes one press raise one event.
    if (enterPressed_) {
        enterPressed_ = false;
        RaiseEvent(EVENT_END_EDIT);
    }
}

void CGuiTextBox::ApplyAlpha()
{
    CGuiLabel::ApplyAlpha();
    editWindow_.SetAlpha(GetDrawAlpha());
}

// Title and edit window are centred separately: in a content width of 200, a title 80 wide starts
// 60 from the left. Positions are worked out anew on each draw, so the edit window follows a
// moving box.
void CGuiTextBox::DrawContent()
{
    CGuiWidget::Draw();
    if (IsActive())
        highlightPulse_.DrawOver(*this, nullptr);
    bren::GuiPair at, size;
    GetContentPosition(at);
    GetContentSize(size);
    const std::int32_t y0 = at.second + 4;
    std::int32_t titleHeight = 0;
    if (!GetText().empty()) {
        SIZE title{0, 0};
        text_.GetTextSize(title, lineSpacing);
        text_.Draw(static_cast<float>(at.first + ((size.first - title.cx) >> 1)), static_cast<float>(y0), lineSpacing,
                   nullptr, true);
        titleHeight = title.cy;
    }
    // The cell size comes from the title's font, and the check keeps an unregistered font from
    // being dereferenced.
    if (bren::CGlyphCache* font = text_.GetFont(); bren::IsFontRegistered(font))
        editWindow_.SetCellSize({static_cast<std::int32_t>(font->GetCharWidth()),
                                 static_cast<std::int32_t>(font->GetCharHeight())});
    editWindow_.SetPosition(at.first + ((size.first - editWindow_.GetWidth()) >> 1), y0 + titleHeight + 4);
    editWindow_.Draw();
}

} // namespace thv
