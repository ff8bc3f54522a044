#pragma once
// The explored-map record of one map and user: one byte per cell laid over the map's minimap
// (0 unexplored, 1 known, 2 visited), saved as the "maptrod" element of the user's save. The
// record reads its own element's text while the save reader hands the parse over to it.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

struct CMapRecord;

class CMaptrod : public bren::CXmlReader {
public:
    // The highest stored cell value: every cell saves as one printable character, "0" to "~".
    static constexpr std::uint8_t kMaxCell = 78;

    // The grid comes from the record's minimap source, all cells 0. With a reader (the running
    // save reader) the record reads the rest of its element from it.
    CMaptrod(const CMapRecord* record, bren::CXmlReader* reader);
    ~CMaptrod() override;

    // Positions outside the grid are clamped to its edge.
    std::uint8_t GetCell(std::int32_t x, std::int32_t y) const;
    void SetCell(std::int32_t x, std::int32_t y, std::uint8_t value);
    // Marks the cell visited (2); nothing outside the grid.
    void Visit(std::int32_t x, std::int32_t y);
    // Visits the cell of a point in the minimap's plane (x and z; y is ignored).
    void VisitAt(const D3DXVECTOR3& point);
    // Every cell below the value takes it.
    void Fill(std::uint8_t value);
    // One character a cell ("0" + value); a text of another length makes every cell visited.
    void SetFromText(const std::string& text);
    // The "maptrod" element of the save; the caller's document owns it.
    bren::XmlNodeRef Write() const;

    // From now on the reader's events of the element that just started come here, until its
    // end tag gives them back.
    void AttachReader(bren::CXmlReader& reader);
    // Gives back a parse that stopped before the element's end tag.
    void EndRead();
    bool IsReading() const { return !delegation_.empty(); }

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;
    bool OnTextBeforeEnd(const char* name, const std::string& text) override;

    const CMapRecord* GetRecord() const { return record_; }
    float GetCellSize() const { return cellSize_; }
    std::int32_t GetWidth() const { return width_; }
    std::int32_t GetHeight() const { return height_; }
    const std::vector<std::uint8_t>& GetCells() const { return cells_; }

private:
    void SizeGrid();

    const CMapRecord* record_;
    float cellSize_ = 0.0f;
    std::int32_t width_ = 1;
    std::int32_t height_ = 1;
    std::vector<std::uint8_t> cells_;
    bren::ref_object<bren::CXmlDelegation> delegation_;
    // Elements open inside the record's own element while it reads.
    std::int32_t depth_ = 0;
};

using MaptrodRef = bren::ref_object<CMaptrod>;

} // namespace thv
