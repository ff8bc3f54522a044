/*
 * Translates between a node's outer box and its content rectangle, and draws the node. The layout
 * holds the content geometry; the outer box is worked out on each call by adding the border sizes
 * that the frame reports, so it follows a change of frame by itself. Both delegates must be set
 * before any geometry call, which the constructor sees to, and the setters put a default object in
 * place of an empty handle.
 */
#include "framework/app/gui_node.h"

#include <algorithm>

namespace bren {

const char* GuiFramePieceSuffix(std::uint8_t piece)
{
    static const char* const suffixes[8] = {"L", "R", "U", "D", "LU", "LD", "RU", "RD"};
    return piece < 8 ? suffixes[piece] : "";
}

// The arguments mix two boxes: x and y are the outer corner, width and height the content size. At
// (10, 20) with borders of 4 the content starts at (14, 24). The frame has to be set before
// PlaceOuter, which asks it for the borders.
CGuiNode::CGuiNode(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   const ref_object<CGuiLayout>& layout, const ref_object<CGuiFrame>& frame)
{
    SetLayout(layout);
    SetDrawer(frame);
    // The constructor cannot reach overrides yet: the base bodies place the node.
    PlaceOuter(x, y);
    layout_->SetSize(width, height);
    clip_ = RECT{0, 0, 0, 0};
}

CGuiNode::~CGuiNode()
{
    frame_.release();
    layout_.release();
}

void CGuiNode::SetLayout(const ref_object<CGuiLayout>& layout)
{
    ref_object<CGuiLayout> next = layout;
    if (!next)
        next = ref_object<CGuiLayout>(new CGuiRect());
    // A replacement takes over the geometry and alpha of the old layout, overwriting its own. The
    // first layout has no predecessor and the same object needs no copy, so both are passed over.
    if (layout_ && next.get() != layout_.get()) {
        next->SetPosition(layout_->GetX(), layout_->GetY());
        next->SetSize(layout_->GetWidth(), layout_->GetHeight());
        next->SetAlpha(layout_->GetAlpha());
    }
    layout_ = next;
}

void CGuiNode::SetDrawer(const ref_object<CGuiFrame>& frame)
{
    ref_object<CGuiFrame> next = frame;
    if (!next)
        next = ref_object<CGuiFrame>(new CGuiNullFrame());
    // Alpha alone is handed over. The content rectangle stays where it is, so a frame with other
    // borders moves and resizes the outer box.
    if (frame_ && next.get() != frame_.get())
        next->SetAlpha(frame_->GetAlpha());
    frame_ = next;
}

std::int32_t CGuiNode::LeftBorder() const
{
    // The border is the wider of the upper corner and the edge piece: a corner of 6 and an edge of
    // 4 give 6. The lower corners' widths are not asked for.
    return std::max(frame_->GetPieceWidth(GUI_FRAME_LU), frame_->GetPieceWidth(GUI_FRAME_L));
}
std::int32_t CGuiNode::RightBorder() const
{
    return std::max(frame_->GetPieceWidth(GUI_FRAME_RU), frame_->GetPieceWidth(GUI_FRAME_R));
}
std::int32_t CGuiNode::TopBorder() const
{
    return std::max(frame_->GetPieceHeight(GUI_FRAME_LU), frame_->GetPieceHeight(GUI_FRAME_U));
}
std::int32_t CGuiNode::BottomBorder() const
{
    return std::max(frame_->GetPieceHeight(GUI_FRAME_LD), frame_->GetPieceHeight(GUI_FRAME_D));
}

void CGuiNode::SetAlpha(std::uint8_t level)
{
    layout_->SetAlpha(level);
    frame_->SetAlpha(level);
}

void CGuiNode::SetClipRect(const RECT& rect) { clip_ = rect; }
const RECT& CGuiNode::GetClipRect() const { return clip_; }
const RECT* CGuiNode::GetActiveClipRect() const
{
    // An empty or inverted rectangle means no clipping and is passed on as null, not as a region
    // that hides everything.
    if (clip_.right <= clip_.left || clip_.bottom <= clip_.top)
        return nullptr;
    return &clip_;
}

std::int32_t CGuiNode::GetX() const { return layout_->GetX() - LeftBorder(); }
std::int32_t CGuiNode::GetY() const { return layout_->GetY() - TopBorder(); }
std::int32_t CGuiNode::GetWidth() const { return layout_->GetWidth() + RightBorder() + LeftBorder(); }
std::int32_t CGuiNode::GetHeight() const { return layout_->GetHeight() + BottomBorder() + TopBorder(); }
void CGuiNode::SetX(std::int32_t x) { layout_->SetX(x + LeftBorder()); }
void CGuiNode::SetY(std::int32_t y) { layout_->SetY(y + TopBorder()); }
// The content never goes below 0 here: an outer width of 10 with borders of 8 and 8 gives content
// 0, and GetWidth then answers 16, not 10.
void CGuiNode::SetWidth(std::int32_t w) { layout_->SetWidth(std::max(0, w - RightBorder() - LeftBorder())); }
void CGuiNode::SetHeight(std::int32_t h) { layout_->SetHeight(std::max(0, h - BottomBorder() - TopBorder())); }
std::int32_t CGuiNode::GetContentX() const { return layout_->GetX(); }
std::int32_t CGuiNode::GetContentY() const { return layout_->GetY(); }
std::int32_t CGuiNode::GetContentWidth() const { return layout_->GetWidth(); }
std::int32_t CGuiNode::GetContentHeight() const { return layout_->GetHeight(); }
void CGuiNode::SetContentX(std::int32_t x) { layout_->SetX(x); }
void CGuiNode::SetContentY(std::int32_t y) { layout_->SetY(y); }
// Content sizes go to the layout as given, without the clamp at 0 of the outer setters.
void CGuiNode::SetContentWidth(std::int32_t w) { layout_->SetWidth(w); }
void CGuiNode::SetContentHeight(std::int32_t h) { layout_->SetHeight(h); }

GuiPair& CGuiNode::GetPosition(GuiPair& out) const
{
    out = {GetX(), GetY()};
    return out;
}

void CGuiNode::PlaceOuter(std::int32_t x, std::int32_t y)
{
    layout_->SetX(x + LeftBorder());
    layout_->SetY(y + TopBorder());
}

void CGuiNode::SetPosition(std::int32_t x, std::int32_t y)
{
    // Going through the virtual setters lets a subclass that overrides SetX or SetY take part here
    // and in SetRect.
    SetX(x);
    SetY(y);
}

GuiPair& CGuiNode::GetContentPosition(GuiPair& out) const
{
    out = layout_->GetPosition();
    return out;
}

void CGuiNode::SetContentPosition(std::int32_t x, std::int32_t y) { layout_->SetPosition(x, y); }

GuiPair& CGuiNode::GetSize(GuiPair& out) const
{
    out = {GetWidth(), GetHeight()};
    return out;
}

void CGuiNode::SetSize(std::int32_t w, std::int32_t h)
{
    SetWidth(w);
    SetHeight(h);
}

GuiPair& CGuiNode::GetContentSize(GuiPair& out) const
{
    out = layout_->GetSize();
    return out;
}

void CGuiNode::SetContentSize(std::int32_t w, std::int32_t h) { layout_->SetSize(w, h); }

RECT& CGuiNode::GetRect(RECT& out) const
{
    out.left = GetX();
    out.top = GetY();
    out.right = out.left + GetWidth();
    out.bottom = out.top + GetHeight();
    return out;
}

// The pointer must not be null. Right and bottom are exclusive, so the size is the plain
// difference.
void CGuiNode::SetRect(const RECT* rect)
{
    SetPosition(rect->left, rect->top);
    SetSize(rect->right - rect->left, rect->bottom - rect->top);
}

RECT& CGuiNode::GetContentRect(RECT& out) const
{
    GuiPair pos, size;
    GetContentPosition(pos);
    GetContentSize(size);
    out = RECT{pos.first, pos.second, pos.first + size.first, pos.second + size.second};
    return out;
}

void CGuiNode::SetContentRect(const RECT* rect)
{
    SetContentPosition(rect->left, rect->top);
    SetContentSize(rect->right - rect->left, rect->bottom - rect->top);
}

void CGuiNode::Draw()
{
    const RECT* clip = GetActiveClipRect();
    // The content is drawn first, so frame pieces that overlap it land on top; both get the same
    // clip.
    layout_->Draw(clip);
    frame_->Draw(*layout_, clip);
}

} // namespace bren
