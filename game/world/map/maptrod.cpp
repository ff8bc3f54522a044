#include "game/world/map/maptrod.h"

#include <algorithm>
#include <cmath>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/texture_cache.h"
#include "game/data/map_table.h"
#include "game/world/map/map.h"

namespace thv {

namespace {

// World units of one minimap cell per unit of the map's minimap scale.
constexpr float kCellUnits = 4.0f;
// Pixels of the minimap image a cell covers, along each side.
constexpr float kImageCellPixels = 16.0f;

// Truncation toward zero into an int; false for values no int holds (infinite, NaN, huge).
bool TruncateToInt(float value, std::int32_t& out)
{
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

} // namespace

CMaptrod::CMaptrod(const CMapRecord* record, bren::CXmlReader* reader) : record_(record)
{
    SizeGrid();
    if (reader)
        AttachReader(*reader);
}

CMaptrod::~CMaptrod() { delegation_.release(); }

void CMaptrod::SizeGrid()
{
    width_ = 0;
    height_ = 0;
    const std::string source = record_ ? record_->GetMinimapSource() : std::string();
    if (!source.empty()) {
        cellSize_ = kCellUnits * record_->GetMinimapScale();
        try {
            if (source.find(".bmp") != std::string::npos) {
                const std::vector<std::string> pieces = bren::Tokenize(source, "/", "'\"");
                if (!pieces.empty()) {
                    bren::CTextureHandle image = bren::LoadTexture(pieces.back(), 0x82, bren::kDefaultTexturePool, 1, 0);
                    if (const bren::CTextureRecord* texture = image.GetRecord()) {
                        width_ = static_cast<std::int32_t>(float(texture->width) / kImageCellPixels);
                        height_ = static_cast<std::int32_t>(float(texture->height) / kImageCellPixels);
                    }
                }
            } else {
                CMapOutline outline(record_->name);
                auto found = outline.GetGeography().find(0);
                if (found != outline.GetGeography().end()) {
                    width_ = static_cast<std::int32_t>(std::min<std::uint32_t>(found->second.chipWidth, 1u << 20));
                    height_ = static_cast<std::int32_t>(std::min<std::uint32_t>(found->second.chipHeight, 1u << 20));
                }
            }
        } catch (...) {
            bren::LogCaughtException();
        }
    }
    // An image that did not load or is under one cell, or a chip map without its grid: one cell,
    // so that reads and writes of the record always have a cell to go to.
    if (width_ <= 0 || height_ <= 0 || std::uint64_t(width_) * std::uint64_t(height_) > kMaxChipCells) {
        width_ = 1;
        height_ = 1;
    }
    cells_.assign(std::size_t(width_) * std::size_t(height_), 0);
}

std::uint8_t CMaptrod::GetCell(std::int32_t x, std::int32_t y) const
{
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return cells_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
}

void CMaptrod::SetCell(std::int32_t x, std::int32_t y, std::uint8_t value)
{
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    cells_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = std::min(value, kMaxCell);
}

void CMaptrod::Visit(std::int32_t x, std::int32_t y)
{
    if (x >= 0 && x < width_ && y >= 0 && y < height_)
        cells_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = 2;
}

void CMaptrod::VisitAt(const D3DXVECTOR3& point)
{
    // A map without a cell size has no cell that a position falls into.
    if (!(cellSize_ > 0.0f))
        return;
    std::int32_t x = 0, y = 0;
    if (!TruncateToInt(point.x / cellSize_, x) || !TruncateToInt(point.z / cellSize_, y))
        return;
    Visit(x, y);
}

void CMaptrod::Fill(std::uint8_t value)
{
    value = std::min(value, kMaxCell);
    for (std::uint8_t& cell : cells_)
        if (cell < value)
            cell = value;
}

void CMaptrod::SetFromText(const std::string& text)
{
    if (text.size() != cells_.size()) {
        std::fill(cells_.begin(), cells_.end(), std::uint8_t(2));
        return;
    }
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        cells_[i] = c >= '0' && c <= '0' + kMaxCell ? std::uint8_t(c - '0') : std::uint8_t(0);
    }
}

bren::XmlNodeRef CMaptrod::Write() const
{
    bren::XmlNodeRef element(new bren::CXmlElement("maptrod"));
    element->AddAttribute("area", bren::UIntToString(record_ ? record_->area : 0));
    element->AddAttribute("floor", bren::UIntToString(record_ ? record_->floor : 0));
    element->AddAttribute("inner", bren::UIntToString(record_ ? record_->inner : 0));
    std::string text(cells_.size(), '0');
    for (std::size_t i = 0; i < cells_.size(); ++i)
        text[i] = static_cast<char>('0' + std::min(cells_[i], kMaxCell));
    element->AddChild(bren::XmlNodeRef(new bren::CXmlText(text)));
    return element;
}

void CMaptrod::AttachReader(bren::CXmlReader& reader)
{
    delegation_.release();
    depth_ = 0;
    delegation_.reset(new bren::CXmlDelegation(&reader, this));
}

void CMaptrod::EndRead()
{
    delegation_.release();
    depth_ = 0;
}

void CMaptrod::OnStartElement(const char*, const char**)
{
    // Nothing inside the element is the record's; counted so that its own end tag is known.
    ++depth_;
}

void CMaptrod::OnEndElement(const char*)
{
    if (depth_ > 0) {
        --depth_;
        return;
    }
    EndRead();
}

bool CMaptrod::OnTextBeforeEnd(const char* name, const std::string& text)
{
    if (depth_ == 0 && std::string(name) == "maptrod")
        SetFromText(text);
    return true;
}

} // namespace thv
