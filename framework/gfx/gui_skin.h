#pragma once
// Window skins: nine images sharing one base name S. S + "_C.tml" is stretched over a node's
// content (the layout delegate); S + "_" + piece suffix + ".tml" are the eight border pieces
// around it (the frame delegate).
#include <string>

#include "framework/app/gui_node.h"
#include "framework/gfx/sprite.h"

namespace bren {

class CGuiSkinCenter : public CGuiLayout {
public:
    CGuiSkinCenter(const std::string& skin, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    std::uint8_t GetAlpha() const override;
    void SetAlpha(std::uint8_t level) override;
    void Draw(const RECT* clip) override;

    const CSprite2D& GetSprite() const { return sprite_; }
    // A picture in place of the skin's centre (menu entries drawn as images).
    CSprite2D& GetSprite() { return sprite_; }

private:
    CSprite2D sprite_;
};

class CGuiSkinCorners : public CGuiFrame {
public:
    CGuiSkinCorners(const std::string& skin, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    std::int32_t GetPieceWidth(std::uint8_t piece) const override;
    std::int32_t GetPieceHeight(std::uint8_t piece) const override;
    std::uint8_t GetAlpha() const override;
    void SetAlpha(std::uint8_t level) override;
    void Draw(CGuiLayout& layout, const RECT* clip) override;

    const CSprite2D& GetSprite(std::uint8_t piece) const { return sprites_[piece & 7]; }

private:
    CSprite2D sprites_[8];
};

// Gives the node skin S: the centre as its layout, the pieces as its frame.
void ApplyGuiSkin(CGuiNode& node, const std::string& skin);

} // namespace bren
