#pragma once
// Readers of item elements: one item with what its tune and skill slots hold (a single item
// document or an "item" element inside a larger parse), and the equipment list that tells which
// equipment a model wears.
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "game/item/item.h"

namespace thv {

// The text of a source: an ".itml" name (any case) is read through the mount list ("NotFound:"
// thrown when missing; false when it does not read whole), any other text is itself.
bool ReadItemSourceText(const std::string& source, std::string& text);

class CItmlReader : public bren::CXmlReader {
public:
    CItmlReader();
    ~CItmlReader() override;

    // One item document (XML text or an ".itml" name); empty with "Failed Read:" or
    // "Failed Parse:" logged when it cannot be read, and for an empty source.
    ItemRef Read(const std::string& source);
    // Takes over the parent's running parse at an "item" start element until its end tag.
    void BeginItem(bren::CXmlReader& parent, const char** attributes);

    const ItemRef& GetItem() const { return item_; }
    // Whether an item element taken over from a parent is still open.
    bool IsReading() const { return reading_; }
    // Gives back a parse that stopped inside the item.
    void EndItem();

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;

private:
    void ResetState();
    void OnItemStart(const char** attributes);
    // A nested item refused: logged by its element, its id recorded when it has one.
    void Refuse(const char* what);

    ItemRef item_;
    // Begun and ended for each item a container hands over, never made anew.
    bren::CXmlDelegation delegation_{nullptr, nullptr};
    bool reading_ = false;
    std::int32_t depth_ = 0;
    std::int32_t tuneSlot_ = -1;
    std::int32_t skillSlot_ = -1;
    // Inside an item that was refused: its children are skipped until it ends.
    std::int32_t skipDepth_ = 0;
};

// Which equipment a model wears: region byte -> base id, the last item of a byte winning.
using EquipMap = std::map<std::uint8_t, std::uint32_t>;
using EquipMapRef = bren::ref_object<EquipMap>;

class CEquipListReader : public bren::CXmlReader {
public:
    CEquipListReader();

    // Uses the map given (a new one when empty); the source as for an item list.
    bool Load(const std::string& source, const EquipMapRef& map = EquipMapRef());
    // 0 when the map holds nothing for the byte.
    std::uint32_t Find(std::uint8_t region) const;
    const EquipMapRef& GetMap() const { return map_; }

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;

private:
    EquipMapRef map_;
    std::uint8_t inItem_ = 0;
};

} // namespace thv
