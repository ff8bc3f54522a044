/*
 * Draws an editable text box and the input-method windows that belong to it. CTextBox renders
 * text, caret and selection with its own sprites and can own a CCompositionWindow, which in turn
 * holds an inner CTextBox for its background and a CCandidateList for the choices. The edit-node
 * base classes supply the buffer, positions and rectangles, and the overrides here turn them into
 * sprite draws. Layout is in unscaled GUI units; GetScreenScale comes in where window pixels or
 * the back-buffer size are involved.
 */
#include "framework/gfx/text_box.h"

#include <cstdio>

#include "framework/core/exception.h"
#include "framework/gfx/d3d8_device.h"
#include "platform/window/ime.h"

namespace bren {

namespace {

// Turns the kNoFont marker into null, so callers have a single value to test for an unregistered
// font.
CGlyphCache* FontOrNull(const std::string& name)
{
    CGlyphCache* font = FindFont(name);
    return font == kNoFont ? nullptr : font;
}

} // namespace

// Throws for an unregistered font. The constructors of CTextBox and CCandidateList call this, so
// neither can be built without a registered font.
GuiPair RegisteredFontCell(const std::string& font)
{
    CGlyphCache* cache = FontOrNull(font);
    if (!cache)
        throw Common::CNullPointerException("null");
    return {static_cast<std::int32_t>(cache->GetCharWidth()), static_cast<std::int32_t>(cache->GetCharHeight())};
}

// CCompositionWindow builds its inner box with makeCompositionWindow false; with true, each box
// would create a window and each window another box without end.
CTextBox::CTextBox(const std::string& font, int priority, const RECT* rect, bool makeCompositionWindow)
    : CTextEditNode(true), text_(FontOrNull(font), std::string(), priority), caret_(0, priority),
      selection_(5, priority)
{
    if (makeCompositionWindow) {
        auto* window = new CCompositionWindow(font, priority + 1, rect);
        SetInputWindow(ref_object<CTextEditNode>(window));
        // Hidden until AttachWindow shows it.
        window->SetVisible(false);
    }
    caret_.SetRgb(0, -1);
    const RECT none{0, 0, 0, 0};
    SetContentRect(rect ? rect : &none);
    SetCellSize(RegisteredFontCell(font));
}

CCandidateList& CTextBox::GetCandidateList() const
{
    // The input window can be another kind of node, and only CCompositionWindow carries a
    // candidate list, so the type is tested at run time.
    auto* window = dynamic_cast<CCompositionWindow*>(&GetInputWindow());
    if (!window)
        throw Common::CNullPointerException("null");
    return window->GetCandidates();
}

void CTextBox::DrawText(const GuiPair& origin)
{
    RECT clip{};
    GetContentRect(clip);
    if (IsFocused() && GetWrapper().GetHwnd()) {
        // The system input method places its own windows by the caret, in window pixels.
        GuiPair caret, size;
        GetCaretScreenPos(caret);
        GetCaretSize(size);
        const ScreenScale& s = GetScreenScale();
        // Positions take scale and offset, sizes only the scale. With scaleX 2 and offsetX 10, a
        // caret at x 100 and 8 wide spans 210 to 226 in the window.
        const auto x = static_cast<LONG>(static_cast<float>(caret.first) * s.scaleX + s.offsetX);
        const auto y = static_cast<LONG>(static_cast<float>(caret.second) * s.scaleY + s.offsetY);
        platform::ImeSetCaretRect(GetWrapper().GetHwnd(),
                                  RECT{x, y, x + static_cast<LONG>(static_cast<float>(size.first) * s.scaleX),
                                       y + static_cast<LONG>(static_cast<float>(size.second) * s.scaleY)});
    }
    // Fetched on every draw, so the sprite follows edits without being told of them.
    text_.SetText(GetDrawBuffer());
    text_.Draw(static_cast<float>(origin.first), static_cast<float>(origin.second), GetLineHeight(), &clip, true);
}

void CTextBox::DrawCaret(const GuiPair& position)
{
    RECT clip{};
    GetContentRect(clip);
    GuiPair size;
    GetCaretSize(size);
    caret_.Draw(static_cast<float>(position.first), static_cast<float>(position.second), static_cast<float>(size.first),
                static_cast<float>(size.second), &clip, true);
}

void CTextBox::DrawSelection(const RECT& rect)
{
    RECT clip{};
    GetContentRect(clip);
    selection_.Draw(static_cast<float>(rect.left), static_cast<float>(rect.top),
                    static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top), &clip, true);
}

CCandidateList::CCandidateList(const std::string& font, int priority, CTextBoxImeHandle* owner)
    : CImeCandidateNode(owner), font_(font), priority_(priority), highlight_(5, priority), separator_(1, priority),
      counter_(FontOrNull(font), std::string(), priority)
{
    separator_.SetColor(0xFF000000u, -1);
    const GuiPair cell = RegisteredFontCell(font);
    charWidth_ = cell.first;
    lineHeight_ = cell.second;
}

// The base opens first; Change then fills the counter, so it is set before the first candidate
// change arrives.
void CCandidateList::Open(CImeTextEditNode& box)
{
    CImeCandidateNode::Open(box);
    Change(box);
}

// Selection counts from 0 and the display from 1: selection 2 of 12 candidates reads " 3/12".
void CCandidateList::Change(CImeTextEditNode&)
{
    const CImeCandidateList& list = GetList();
    // The space flag of the counter format has no effect on an unsigned value: width 2 pads.
    char text[32];
    std::snprintf(text, sizeof text, "%2lu/%lu", static_cast<unsigned long>(list.Selection() + 1),
                  static_cast<unsigned long>(list.Count()));
    counter_.SetText(text);
}

void CCandidateList::Close(CImeTextEditNode&) { items_.clear(); }

// ShowPage uses candidate numbers as indexes into items_, so lines must be added in candidate
// order. Each line copies the counter's corner colours now; recolouring the counter later leaves
// existing lines as they were.
void CCandidateList::AddLine(DWORD, DWORD, const char*, const std::string& line)
{
    auto item = std::make_unique<CTextSprite>(FontOrNull(font_), line, priority_);
    item->vertices[0].diffuse = counter_.vertices[0].diffuse;
    for (int i = 0; i < 4; ++i)
        item->vertices[i].diffuse = counter_.vertices[i].diffuse;
    items_.push_back(std::move(item));
}

void CCandidateList::Place(CImeTextEditNode& box)
{
    GuiPair size;
    GetSize(size);
    const ScreenScale& scale = GetScreenScale();
    RECT screen{0, 0, 640, 480};
    CD3D8& device = CD3D8::GetInstance();
    // Brings the back buffer into GUI units: 1280 pixels at scaleX 2 give a width of 640. Without
    // a back-buffer width or with a scale that is not positive, 640 by 480 stands and no division
    // by zero can occur.
    if (device.GetBackBufferWidth() > 0 && scale.scaleX > 0.0f && scale.scaleY > 0.0f) {
        screen.right = static_cast<LONG>(static_cast<float>(device.GetBackBufferWidth()) / scale.scaleX);
        screen.bottom = static_cast<LONG>(static_cast<float>(device.GetBackBufferHeight()) / scale.scaleY);
    }
    const POINT p = box.GetCandidatePosition(SIZE{size.first, size.second}, &screen);
    SetPosition(p.x, p.y);
}

void CCandidateList::DrawBackground(CImeTextEditNode&)
{
    CGuiNode::Draw();
    GuiPair pos, size;
    GetContentPosition(pos);
    GetContentSize(size);
    // Lies two units above the bottom line, which is left for the counter. Content at y 100, 84
    // high with lines of 16, puts it at 100 + 84 - 16 - 2 = 166.
    separator_.Draw(static_cast<float>(pos.first), static_cast<float>(pos.second + size.second - lineHeight_ - 2),
                    static_cast<float>(size.first), 1.0f, nullptr, true);
}

void CCandidateList::ShowPage(CImeTextEditNode&, DWORD first, DWORD count)
{
    GuiPair pos;
    GetContentPosition(pos);
    // The last page may be short: with 12 items, first 9 and count 9, only items 9 to 11 are
    // drawn. After Close the list is empty and nothing is.
    for (DWORD i = 0; i < count && first + i < items_.size(); ++i)
        items_[first + i]->Draw(static_cast<float>(pos.first),
                                static_cast<float>(pos.second + static_cast<std::int32_t>(i) * lineHeight_), lineHeight_,
                                nullptr, true);
}

void CCandidateList::DrawPageIndicator(CImeTextEditNode&, const POINT& at)
{
    counter_.Draw(static_cast<float>(at.x), static_cast<float>(at.y), lineHeight_, nullptr, true);
}

void CCandidateList::DrawSelection(CImeTextEditNode&, const RECT& rect)
{
    highlight_.Draw(static_cast<float>(rect.left), static_cast<float>(rect.top),
                    static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top), nullptr, true);
}

CCompositionWindow::CCompositionWindow(const std::string& font, int priority, const RECT* ownerRect)
    : box_(font, priority, ownerRect, false), underline_(1, 0), target_(5, priority)
{
    SetCandidateView(ref_object<CImeCandidateNode>(new CCandidateList(font, priority, &GetImeHandle())));
}

// The unchecked cast relies on the constructor having installed a CCandidateList; setting a view
// of another type would break it.
CCandidateList& CCompositionWindow::GetCandidates() const
{
    return *static_cast<CCandidateList*>(GetCandidateView().get());
}

// The inner box lays out and clips by its own rectangle, so both must change together.
void CCompositionWindow::SetContentRect(const RECT* rect)
{
    box_.SetContentRect(rect);
    CImeTextEditNode::SetContentRect(rect);
}

// Together with DetachWindow this ties visibility to being attached.
bool CCompositionWindow::AttachWindow(HWND window)
{
    SetVisible(true);
    return CImeTextEditNode::AttachWindow(window);
}

void CCompositionWindow::DetachWindow()
{
    SetVisible(false);
    CImeTextEditNode::DetachWindow();
}

void CCompositionWindow::DrawCompositionBackground(const RECT& rect)
{
    SetContentRect(&rect);
    box_.Draw();
}

void CCompositionWindow::DrawCompositionRun(const ImeAttributeRun& run, const RECT& rect)
{
    // Runs with this attribute get a filled rectangle over their whole area instead of an
    // underline.
    if (run.attribute == 3) {
        target_.Draw(static_cast<float>(rect.left), static_cast<float>(rect.top),
                     static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top), nullptr,
                     true);
        return;
    }
    // The underline's lower edge stays put whatever its thickness. With top 100, cell height 16
    // and target width 2, a thickness of 1 starts at 117 and one of 2 at 116; both end at 118.
    const std::int32_t u = GetUnderlineWidthFor(run.attribute);
    // One sprite serves all underlined runs, so its colour is set before each draw. The mask
    // strips the top byte, leaving just red, green and blue.
    underline_.SetRgb(GetAttributeColor(run.attribute) & 0x00FFFFFFu, -1);
    underline_.Draw(static_cast<float>(rect.left),
                    static_cast<float>(rect.top + GetCellSize().second - u + GetTargetUnderlineWidth()),
                    static_cast<float>(rect.right - rect.left), static_cast<float>(u), nullptr, true);
}

} // namespace bren
