/*
 * Reads a modification from XML into replacement tables and applies them to a visual under
 * construction. Elements arrive either from Load, which parses a whole file, or from a parent
 * reader that delegates a nested `vmod` element; both paths go through OnStartElement to
 * ReadElement. A table exists only once an element has needed it, and a Replace call that finds no
 * table or no key returns false and leaves its argument alone.
 */
#include "game/world/visual/vmod.h"

#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "game/data/enumerations.h"
#include "game/player/xml_attributes.h"
#include "game/resource/media.h"
#include "game/world/visual/model_part_set.h"

namespace thv {

namespace {

// Creates the map for the first entry, so a null reference means that no element asked for this
// kind of replacement.
template <class Map>
Map& Table(bren::ref_object<Map>& table)
{
    if (!table)
        table = bren::ref_object<Map>(new Map());
    return *table;
}

// The overloads differ in the type of the value, so ReadEntry gets the right parser for the key
// and value types of each table at compile time.
bool ReadKey(bren::CXmlReader& reader, const char** attributes, const char* name, std::uint32_t& value)
{
    return GetAttributeUInt(reader, attributes, name, value);
}
bool ReadKey(bren::CXmlReader& reader, const char** attributes, const char* name, std::int32_t& value)
{
    return GetAttributeInt(reader, attributes, name, value);
}
bool ReadKey(bren::CXmlReader& reader, const char** attributes, const char* name, std::string& value)
{
    return GetAttributeString(reader, attributes, name, value);
}

// Key first, then value; a value that does not read leaves the entry with its old or zero value.
template <class Map>
void ReadEntry(bren::CXmlReader& reader, const char** attributes, bren::ref_object<Map>& table)
{
    Map& map = Table(table);
    typename Map::key_type key{};
    if (!ReadKey(reader, attributes, "key", key))
        ThrowAttributeNotFound(reader, "key");
    // A repeated key overwrites the earlier entry: 5 to 7 followed by 5 to 9 leaves 9.
    auto& entry = map[key];
    typename Map::mapped_type value{};
    if (!ReadKey(reader, attributes, "value", value))
        ThrowAttributeNotFound(reader, "value");
    entry = value;
}

// The argument is both the key and the result, and it is looked up once without following chains:
// with 1 to 2 and 2 to 3 stored, 1 becomes 2.
template <class Map, class Value>
bool Replace(const bren::ref_object<Map>& table, Value& value)
{
    if (!table)
        return false;
    const auto it = table->find(value);
    if (it == table->end())
        return false;
    value = it->second;
    return true;
}

} // namespace

CVmod::CVmod() : CXmlReader(nullptr) {}

CVmod::CVmod(bren::CXmlReader* parent, const char** attributes) : CXmlReader(nullptr)
{
    BeginDelegation(parent, attributes);
}

// Detaches from the parent reader while the tables its handlers write to still exist.
CVmod::~CVmod() { EndDelegation(); }

bool CVmod::Load(const std::string& name)
{
    bren::StreamRef stream = OpenResource(name);
    if (!stream)
        return false;
    const DWORD size = stream->GetSize();
    std::string text;
    // The parser takes its length as an int, so a larger size is refused before any memory is
    // reserved for it.
    bool read = size <= 0x7fffffffu;
    if (read && size != 0) {
        text.resize(size);
        read = stream->Read(text.data(), size);
    }
    stream.release();
    if (!read)
        return false;
    // Drops a failure left from earlier reading, so that the rethrow after the parse concerns this
    // text alone.
    TakeFailure();
    const bool parsed = Parse(text.data(), int(text.size()), true) != 0;
    RethrowFailure();
    return parsed;
}

void CVmod::BeginDelegation(bren::CXmlReader* parent, const char** /*attributes*/)
{
    // The old delegation has to go first: otherwise the new one would be constructed while the old
    // was still in place, and the assignment would destroy the old one afterwards.
    EndDelegation();
    delegation_ = std::make_unique<bren::CXmlDelegation>(parent, this);
}

void CVmod::EndDelegation() { delegation_.reset(); }

void CVmod::OnStartElement(const char* name, const char** attributes)
{
    // An exception from an element is held in the reader instead of leaving through the parser;
    // Load rethrows it once the parse has returned.
    RunGuarded([&] { ReadElement(name, attributes); });
}

void CVmod::OnEndElement(const char* name)
{
    // After a failure the delegation stays, so the definition reads nothing further either.
    if (!HasFailed() && delegation_ && !std::strcmp(name, "vmod"))
        EndDelegation();
}

void CVmod::ReadElement(const char* name, const char** attributes)
{
    if (!std::strcmp(name, "disableregion")) {
        // A region name that maps to 255 is skipped and adds nothing to the list.
        const std::uint8_t region = RegionFromName(RequireAttribute(*this, attributes, "type"));
        if (region != 255)
            disabledRegions.push_back(region);
    } else if (!std::strcmp(name, "replaceid")) {
        ReadEntry(*this, attributes, ids);
    } else if (!std::strcmp(name, "replacesyncid")) {
        ReadEntry(*this, attributes, syncIds);
    } else if (!std::strcmp(name, "replacetexture")) {
        ReadEntry(*this, attributes, textures);
    } else if (!std::strcmp(name, "replaceparent")) {
        ReadEntry(*this, attributes, parents);
    } else if (!std::strcmp(name, "replaceani")) {
        ReadEntry(*this, attributes, anis);
    } else if (!std::strcmp(name, "transform")) {
        ReadTransform(attributes);
    }
}

// Appends one step to the combined matrix. D3DX multiplies row vectors, so steps act in document
// order: a translation by (10, 0, 0) followed by 90 degrees about z takes the origin to (0, 10,
// 0). A translation wins over an axis and angle in the same element, and an element with neither
// changes no values.
void CVmod::ReadTransform(const char** attributes)
{
    if (!transform) {
        transform = bren::ref_object<D3DXMATRIX>(new D3DXMATRIX());
        D3DXMatrixIdentity(transform.get());
    }
    D3DXMATRIX step;
    D3DXVECTOR3 v(0, 0, 0);
    float angle = 0;
    if (GetAttributeVec3(*this, attributes, "translation", v)) {
        D3DXMatrixTranslation(&step, v.x, v.y, v.z);
    } else if (GetAttributeVec3(*this, attributes, "axis", v) && ScanAttribute(*this, attributes, "angle", angle)) {
        // The file gives degrees and D3DX wants radians: 90 becomes about 1.5708.
        D3DXMatrixRotationAxis(&step, &v, angle * 0.017453292f);
    } else {
        return;
    }
    // Plain D3DX product: a modification is not rounded like the arena's maths.
    D3DXMatrixMultiply(transform.get(), transform.get(), &step);
}

bool CVmod::ReplaceId(std::uint32_t& id) const { return Replace(ids, id); }

// The lookup goes by syncId; id matters only for the marker value. With 4 mapped to 0xFFFFFFFF and
// id 12, a syncId of 4 becomes 12. Without an entry, syncId stays as it was.
bool CVmod::ReplaceSyncId(std::uint32_t& syncId, std::uint32_t id) const
{
    if (!Replace(syncIds, syncId))
        return false;
    if (syncId == 0xFFFFFFFFu)
        syncId = id;
    return true;
}

bool CVmod::ReplaceTexture(std::string& texture) const { return Replace(textures, texture); }
bool CVmod::ReplaceParent(std::int32_t& parent) const { return Replace(parents, parent); }
bool CVmod::ReplaceAni(std::string& ani) const { return Replace(anis, ani); }

void CVmod::ApplyTransform(bren::CTransformNode& node) const
{
    if (transform)
        node.MultiplyMatrix(*transform, true);
}

void CVmod::ApplyDisabledRegions(CModelPartSet& parts) const
{
    for (std::uint8_t region : disabledRegions)
        parts.Remove(region);
}

} // namespace thv
