/*
 * Declares the node and the two delegate interfaces it works through, with do-nothing defaults for
 * each. A caller talks to the node; the node forwards content geometry to the layout, asks the
 * frame for piece sizes when an outer coordinate is wanted, and hands the layout to the frame when
 * drawing. Delegates can be exchanged at any time through SetLayout and SetDrawer, which carry the
 * shared settings across.
 */
#pragma once
// The base of every rectangle drawn in the 2D interface. A node keeps two exchangeable
// delegates: the layout (content rectangle, alpha, content drawing) and the frame (eight
// border pieces around the content). Outer-box questions add the frame's borders.
#include <cstdint>
#include <utility>

#include "framework/core/ref_object.h"
#include "platform/win32/win_types.h"

namespace bren {

// The values index the suffix table in GuiFramePieceSuffix, so a change of order or number has to
// be made in both places.
enum GuiFramePiece : std::uint8_t {
    GUI_FRAME_L = 0,
    GUI_FRAME_R = 1,
    GUI_FRAME_U = 2,
    GUI_FRAME_D = 3,
    GUI_FRAME_LU = 4,
    GUI_FRAME_LD = 5,
    GUI_FRAME_RU = 6,
    GUI_FRAME_RD = 7,
};

// Image suffix of a frame piece ("L", "R", "U", "D", "LU", "LD", "RU", "RD").
const char* GuiFramePieceSuffix(std::uint8_t piece);

using GuiPair = std::pair<std::int32_t, std::int32_t>;

// Base of the content side. A subclass has to supply Draw; the geometry works as it stands, and
// one that stores it elsewhere overrides the single-coordinate accessors.
class CGuiLayout {
public:
    CGuiLayout() = default;
    CGuiLayout(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) : x_(x), y_(y), w_(w), h_(h) {}
    virtual ~CGuiLayout() = default;
    virtual std::int32_t GetX() const { return x_; }
    virtual std::int32_t GetY() const { return y_; }
    virtual std::int32_t GetWidth() const { return w_; }
    virtual std::int32_t GetHeight() const { return h_; }
    virtual void SetX(std::int32_t x) { x_ = x; }
    virtual void SetY(std::int32_t y) { y_ = y; }
    virtual void SetWidth(std::int32_t w) { w_ = w; }
    virtual void SetHeight(std::int32_t h) { h_ = h; }
    // A layout that does not override the alpha pair ignores the level set and reports 255, and
    // this 255 is what SetLayout passes to its successor.
    virtual std::uint8_t GetAlpha() const { return 255; }
    virtual void SetAlpha(std::uint8_t) {}
    virtual void Draw(const RECT* clip) = 0;

    // The pair forms are not virtual: they call the single accessors, so overriding those is
    // enough to keep both forms in agreement.
    GuiPair GetPosition() const { return {GetX(), GetY()}; }
    void SetPosition(std::int32_t x, std::int32_t y)
    {
        SetX(x);
        SetY(y);
    }
    GuiPair GetSize() const { return {GetWidth(), GetHeight()}; }
    void SetSize(std::int32_t w, std::int32_t h)
    {
        SetWidth(w);
        SetHeight(h);
    }

private:
    // Private, so subclasses reach the rectangle through the accessors too.
    std::int32_t x_ = 0, y_ = 0, w_ = 0, h_ = 0;
};

// The default layout: a plain rectangle that draws nothing.
class CGuiRect : public CGuiLayout {
public:
    using CGuiLayout::CGuiLayout;
    void Draw(const RECT*) override {}
};

// A frame stores no position here: it learns the content rectangle from the layout given to Draw.
// Its piece sizes are asked for on every outer-box call, so they should be cheap to answer and
// change only when the outer box may change with them.
class CGuiFrame {
public:
    virtual ~CGuiFrame() = default;
    virtual std::int32_t GetPieceWidth(std::uint8_t piece) const = 0;
    virtual std::int32_t GetPieceHeight(std::uint8_t piece) const = 0;
    virtual std::uint8_t GetAlpha() const { return 255; }
    virtual void SetAlpha(std::uint8_t) {}
    virtual void Draw(CGuiLayout& layout, const RECT* clip) = 0;
};

// The default frame: no borders, draws nothing.
class CGuiNullFrame : public CGuiFrame {
public:
    std::int32_t GetPieceWidth(std::uint8_t) const override { return 0; }
    std::int32_t GetPieceHeight(std::uint8_t) const override { return 0; }
    void Draw(CGuiLayout&, const RECT*) override {}
};

// Holds no rectangle of its own besides the clip. Position and size live in the layout as content
// values, and the outer values are derived, so setting an outer value means subtracting or adding
// the current borders first.
class CGuiNode {
public:
    CGuiNode(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
             const ref_object<CGuiLayout>& layout = {}, const ref_object<CGuiFrame>& frame = {});
    CGuiNode(const CGuiNode&) = delete;
    CGuiNode& operator=(const CGuiNode&) = delete;
    virtual ~CGuiNode();

    virtual void SetAlpha(std::uint8_t level);
    virtual void SetClipRect(const RECT& rect);
    virtual const RECT& GetClipRect() const;
    // Null when the clip rectangle is empty, otherwise a pointer to the node's own member, valid
    // as long as the node and showing later SetClipRect calls.
    virtual const RECT* GetActiveClipRect() const;
    virtual std::int32_t GetX() const;
    virtual std::int32_t GetY() const;
    virtual std::int32_t GetWidth() const;
    virtual std::int32_t GetHeight() const;
    virtual void SetX(std::int32_t x);
    virtual void SetY(std::int32_t y);
    virtual void SetWidth(std::int32_t w);
    virtual void SetHeight(std::int32_t h);
    virtual std::int32_t GetContentX() const;
    virtual std::int32_t GetContentY() const;
    virtual std::int32_t GetContentWidth() const;
    virtual std::int32_t GetContentHeight() const;
    virtual void SetContentX(std::int32_t x);
    virtual void SetContentY(std::int32_t y);
    virtual void SetContentWidth(std::int32_t w);
    virtual void SetContentHeight(std::int32_t h);
    // The pair and rectangle getters fill the caller's object and return a reference to that same
    // object, so the result lives as long as the argument.
    virtual GuiPair& GetPosition(GuiPair& out) const;
    virtual void SetPosition(std::int32_t x, std::int32_t y);
    virtual GuiPair& GetContentPosition(GuiPair& out) const;
    virtual void SetContentPosition(std::int32_t x, std::int32_t y);
    virtual GuiPair& GetSize(GuiPair& out) const;
    virtual void SetSize(std::int32_t w, std::int32_t h);
    virtual GuiPair& GetContentSize(GuiPair& out) const;
    virtual void SetContentSize(std::int32_t w, std::int32_t h);
    virtual RECT& GetRect(RECT& out) const;
    virtual void SetRect(const RECT* rect);
    virtual RECT& GetContentRect(RECT& out) const;
    virtual void SetContentRect(const RECT* rect);
    virtual void Draw();

    // Not virtual, and used by the constructor. An empty handle selects the default object, so the
    // references returned by Layout and Frame have something to refer to.
    void SetLayout(const ref_object<CGuiLayout>& layout);
    void SetDrawer(const ref_object<CGuiFrame>& frame);
    CGuiLayout& Layout() const { return *layout_; }
    CGuiFrame& Frame() const { return *frame_; }
    const ref_object<CGuiLayout>& LayoutHandle() const { return layout_; }
    const ref_object<CGuiFrame>& FrameHandle() const { return frame_; }

    std::int32_t LeftBorder() const;
    std::int32_t RightBorder() const;
    std::int32_t TopBorder() const;
    std::int32_t BottomBorder() const;

private:
    // Does the work of SetPosition without virtual calls, for use during construction.
    void PlaceOuter(std::int32_t x, std::int32_t y);

    ref_object<CGuiLayout> layout_;
    ref_object<CGuiFrame> frame_;
    // All zeros is an empty rectangle, which means that drawing is not clipped.
    RECT clip_{0, 0, 0, 0};
};

} // namespace bren
