/*
 * Builds a map from its XML file and serves its points, entities, ranges and route links
 * afterwards. ReadFile feeds the text to the parser, whose callbacks fill the members element by
 * element; an mpml element loads another map file and copies its values over. After the parse the
 * map table, if it lists the file, supplies several values the file itself did not give, and Load
 * then settles the background colour and texture replacements. BuildRouteLinks needs the points to
 * be in place, and UpdateRouteLinks works through the links it made. An outline map takes a
 * shorter path through the same callbacks.
 */
#include "game/world/map/map.h"

#include <cctype>
#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "game/data/enumerations.h"
#include "game/data/map_table.h"
#include "game/player/xml_attributes.h"
#include "game/resource/media.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/route_index.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

// ReadFile lets a parse that ended with this code pass as loaded, so what was read up to the stop
// is kept.
constexpr std::int32_t kXmlErrorAborted = 35;
// One effect number per ground kind; SetFootDefaults pairs each with its own index as the sound
// offset.
constexpr std::uint32_t kFootDefaults[8] = {785, 1165, 1166, 785, 1163, 0, 0, 0};

[[noreturn]] void ThrowFailedLoad(const std::string& name)
{
    throw bren::Common::CException("Failed Load:" + name);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// This and the three helpers below hand a failed read to ThrowAttributeNotFound, so the element
// readers use the result without a test.
std::int32_t RequireInt(bren::CXmlReader& reader, const char** attributes, const char* name)
{
    std::int32_t value = 0;
    if (!GetAttributeInt(reader, attributes, name, value))
        ThrowAttributeNotFound(reader, name);
    return value;
}

std::uint32_t RequireUInt(bren::CXmlReader& reader, const char** attributes, const char* name)
{
    std::uint32_t value = 0;
    if (!GetAttributeUInt(reader, attributes, name, value))
        ThrowAttributeNotFound(reader, name);
    return value;
}

float RequireFloat(bren::CXmlReader& reader, const char** attributes, const char* name)
{
    float value = 0;
    if (!ScanAttribute(reader, attributes, name, value))
        ThrowAttributeNotFound(reader, name);
    return value;
}

D3DXVECTOR3 RequireVec3(bren::CXmlReader& reader, const char** attributes, const char* name)
{
    D3DXVECTOR3 value(0, 0, 0);
    if (!GetAttributeVec3(reader, attributes, name, value))
        ThrowAttributeNotFound(reader, name);
    return value;
}

D3DXVECTOR3 OptionalVec3(bren::CXmlReader& reader, const char** attributes, const char* name,
                         const D3DXVECTOR3& fallback)
{
    D3DXVECTOR3 value = fallback;
    if (!GetAttributeVec3(reader, attributes, name, value))
        value = fallback;
    return value;
}

// Holds the set of files open in one load for the maps it makes, and takes a name out again
// when its read ends.
class OpenFileGuard {
public:
    // The outermost load finds no set, lends its own and becomes the owner; an import finds the
    // set that LoadImport passed on. If a.mpml imports b.mpml and that imports a.mpml, the second
    // a.mpml fails here. As the constructor throws, this guard's destructor does not run, and the
    // outer load's name stays in the set.
    OpenFileGuard(std::set<std::string>*& shared, const std::string& name) : shared_(shared)
    {
        if (!shared_) {
            shared_ = &own_;
            owner_ = true;
        }
        if (!shared_->insert(name).second)
            ThrowFailedLoad(name);
        name_ = name;
    }
    // Taking the name out lets a file be imported twice in a row; only nesting is refused. The
    // owner also clears the shared pointer, which would otherwise point into a destroyed guard.
    ~OpenFileGuard()
    {
        shared_->erase(name_);
        if (owner_)
            shared_ = nullptr;
    }
    OpenFileGuard(const OpenFileGuard&) = delete;
    OpenFileGuard& operator=(const OpenFileGuard&) = delete;

private:
    std::set<std::string>*& shared_;
    std::set<std::string> own_;
    std::string name_;
    bool owner_ = false;
};

} // namespace

// Fills the cells in text order from values that each end with a comma. In a new grid of three
// cells, "5,70000,7," gives 5, 0, 7: a number over 65535, or one that does not parse, leaves its
// cell as it was but still uses it up. Empty fields do not count, so "5,,7," fills cells 0 and 1.
// Values past the end of the grid are dropped.
void SetChipCells(CGeographyDef& definition, const char* text, std::size_t length)
{
    const std::size_t count = std::size_t(definition.chipWidth) * definition.chipHeight;
    definition.chipCells.resize(count, 0);
    std::size_t first = 0;
    while (first < length && !IsDigit(text[first]))
        ++first;
    if (first == length)
        return;
    std::size_t end = length;
    while (end > first && !IsDigit(text[end - 1]) && text[end - 1] != ',')
        --end;
    std::size_t cell = 0;
    std::size_t at = first;
    while (at < end) {
        // The view keeps the search within the given length, so the text need not end in a zero.
        const std::size_t comma = std::string_view(text + at, end - at).find(',');
        if (comma == std::string_view::npos)
            break; // a last value without "," is not stored
        if (cell < count) {
            const std::string value(text + at, comma);
            std::uint32_t number = 0;
            if (bren::ParseUInt(value.c_str(), number) && number <= 65535)
                definition.chipCells[cell] = static_cast<std::uint16_t>(number);
        }
        ++cell;
        at += comma + 1;
        while (at < end && !IsDigit(text[at]))
            ++at;
    }
}

// An empty name makes an empty map without reading anything, which the import code and CMapOutline
// rely on. With a name, a failed load throws instead of leaving a half-read map.
CMap::CMap(const std::string& name)
{
    SetFootDefaults();
    mapNumber_ = MapNumberFromName(name);
    if (!name.empty() && !Load(name))
        ThrowFailedLoad(name);
}

CMap::~CMap()
{
    // Points and links hold each other: the links go first.
    routeLinks_.clear();
    // Dropping the map entries alone would not free points and links that still hold each other.
    for (auto& [id, point] : points_)
        point->ClearLinks();
}

void CMap::SetFootDefaults()
{
    for (std::size_t i = 0; i < foot_.size(); ++i)
        foot_[i] = {kFootDefaults[i], static_cast<std::uint32_t>(i)};
}

// Needs a digit first, an underscore as third character and at least one character after it.
// Results are 0 to 99, and 255 stands for no number: "123_a" gives 255 because its third character
// is not an underscore.
std::uint8_t CMap::MapNumberFromName(const std::string& name)
{
    if (name.size() <= 3 || name[2] != '_' || !IsDigit(name[0]))
        return 255;
    std::uint32_t number = 0;
    if (!bren::ParseUInt(name.c_str(), number) || number >= 100)
        return 255;
    return static_cast<std::uint8_t>(number);
}

bool CMap::Load(const std::string& name)
{
    if (!ReadFile(name, nullptr))
        return false;
    // The flags cover only this file's own elements, as ReadMpml does not copy them: fog given
    // here sets the background even if an import gave a bgcolor.
    if (!given_[GIVEN_BGCOLOR] && given_[GIVEN_FOG])
        bgColor_ = fogColor_;
    replaceList_ = TextureReplaceSetRef(new CTextureReplaceSet());
    // The list name may come from the file, an import or the map table, so this must follow
    // ReadFile.
    if (!rpml_.empty()) {
        try {
            replaceList_->LoadList(rpml_);
        } catch (...) {
            bren::LogCaughtException();
            ThrowFailedLoad(rpml_);
        }
    }
    return true;
}

// The list receives the entities of this file in reading order; imported ones join the map but not
// the list. Load's colour and texture steps are not taken.
bool CMap::LoadWithEntities(const std::string& name, EntityList* entities) { return ReadFile(name, entities); }

bool CMap::ReadFile(const std::string& name, EntityList* entities)
{
    if (name.empty())
        return false;
    OpenFileGuard guard(open_, name);
    entityList_ = entities;
    name_ = name;
    SetFootDefaults();
    bren::StreamRef stream = OpenResource(name);
    bren::ThrowIfNotFound(stream, name);
    std::string text;
    const DWORD size = stream->GetSize();
    // Parse takes the length as an int, so a larger size counts as a failed read.
    bool read = size <= 0x7fffffffu;
    if (read && size != 0) {
        text.resize(size);
        read = stream->Read(text.data(), size);
    }
    current_ = nullptr;
    if (!read || (Parse(text.data(), static_cast<int>(text.size()), true) == 0 &&
                  GetErrorCode() != kXmlErrorAborted)) {
        entityList_ = nullptr;
        current_ = nullptr;
        return false;
    }
    entityList_ = nullptr;
    current_ = nullptr;
    // Runs after the parse, so the table fills only what this file's own elements left out. Values
    // taken from an import count as left out and are replaced, except tableByte_, which is kept
    // when it is not zero.
    if (CMapRecord* record = FindMapRecord(name)) {
        record_ = record;
        if (!given_[GIVEN_TYPE])
            type_ = record->mapType;
        if (!given_[GIVEN_TP])
            tp_ = record->teleport;
        if (tableByte_ == 0)
            tableByte_ = record->fullyKnown;
        if (!given_[GIVEN_NAME])
            displayName_ = record->displayName;
        if (!given_[GIVEN_BGM])
            bgm_ = record->bgm;
        if (!given_[GIVEN_SERIALIZE])
            serialize_ = true;
        if (!given_[GIVEN_RPML])
            rpml_ = record->rpml;
    }
    // record_ may already have been set by an import; the fallback entry is for maps that have
    // neither.
    if (!record_)
        record_ = FindMapRecord("null.mpml");
    return true;
}

void CMap::OnStartElement(const char* name, const char** attributes)
{
    // An outline skips points, entities and most settings, so loading it makes no entities and
    // opens no entity files.
    if (outline_) {
        if (std::strcmp(name, "mpml") == 0)
            ReadOutlineMpml(attributes);
        else if (std::strcmp(name, "bgm") == 0)
            ReadSetting(name, attributes);
        else if (std::strcmp(name, "geography") == 0)
            ReadGeography(attributes);
        else if (std::strcmp(name, "chip") == 0)
            ReadChip(attributes);
        return;
    }
    if (std::strcmp(name, "mpml") == 0)
        ReadMpml(attributes);
    else if (std::strcmp(name, "beginpoint") == 0)
        ReadBeginPoint(attributes);
    else if (std::strcmp(name, "point") == 0)
        ReadPoint(attributes);
    else if (std::strcmp(name, "etml") == 0)
        ReadEtml(attributes);
    else if (std::strcmp(name, "entity") == 0)
        ReadEntity(attributes);
    else if (std::strcmp(name, "geography") == 0)
        ReadGeography(attributes);
    else if (std::strcmp(name, "chip") == 0)
        ReadChip(attributes);
    else
        ReadSetting(name, attributes);
}

// Each branch sets its flag before it reads attributes, so an element that lacks an optional value
// still keeps the map table out: a bgm element without src means an empty name, not the table's.
void CMap::ReadSetting(const char* name, const char** attributes)
{
    if (std::strcmp(name, "type") == 0) {
        given_[GIVEN_TYPE] = true;
        std::string text;
        GetAttribute(attributes, "type", text);
        type_ = BattleStateFromName(text);
    } else if (std::strcmp(name, "tp") == 0) {
        given_[GIVEN_TP] = true;
        bool valid = false;
        GetAttributeBool(*this, attributes, "valid", valid);
        tp_ = valid ? 1 : 0;
    } else if (std::strcmp(name, "name") == 0) {
        given_[GIVEN_NAME] = true;
        displayName_.clear();
        GetAttribute(attributes, "src", displayName_);
    } else if (std::strcmp(name, "bgm") == 0) {
        given_[GIVEN_BGM] = true;
        GetAttributeStringDefault(*this, attributes, "src", bgm_, std::string());
    } else if (std::strcmp(name, "bgcolor") == 0) {
        given_[GIVEN_BGCOLOR] = true;
        bgColor_ = RequireUInt(*this, attributes, "color");
    } else if (std::strcmp(name, "projection") == 0) {
        given_[GIVEN_PROJECTION] = true;
        near_ = RequireFloat(*this, attributes, "near");
        far_ = RequireFloat(*this, attributes, "far");
        GetAttributeFloatDefault(*this, attributes, "angle", angle_, 60.0f);
    } else if (std::strcmp(name, "fog") == 0) {
        given_[GIVEN_FOG] = true;
        std::string enable;
        if (!GetAttribute(attributes, "enable", enable))
            ThrowAttributeNotFound(*this, "enable");
        fogEnable_ = bren::ParseBool(enable.c_str());
        GetAttributeFloatDefault(*this, attributes, "begin", fogBegin_, 10000.0f);
        GetAttributeFloatDefault(*this, attributes, "end", fogEnd_, 20000.0f);
        if (!GetAttributeUInt(*this, attributes, "color", fogColor_))
            fogColor_ = 0xffffffffu;
    } else if (std::strcmp(name, "terrain") == 0) {
        given_[GIVEN_TERRAIN] = true;
        terrain_ = RequireAttribute(*this, attributes, "mode");
    } else if (std::strcmp(name, "serialize") == 0) {
        given_[GIVEN_SERIALIZE] = true;
        serialize_ = bren::ParseBool(RequireAttribute(*this, attributes, "type").c_str());
    } else if (std::strcmp(name, "rpml") == 0) {
        given_[GIVEN_RPML] = true;
        rpml_ = RequireAttribute(*this, attributes, "src");
    } else if (std::strcmp(name, "footef") == 0) {
        given_[GIVEN_FOOTEF] = true;
        std::int32_t index = -1;
        // A missing index is ignored like one out of range, and the defaults or imported values
        // stay.
        if (!GetAttributeInt(*this, attributes, "index", index) || index < 0 || index > 7)
            return;
        GetAttributeUInt(*this, attributes, "effect", foot_[std::size_t(index)].effect);
        GetAttributeUInt(*this, attributes, "se", foot_[std::size_t(index)].soundOffset);
    }
}

// Lends the set of open files so that a circle of imports is noticed. The pointer is taken back on
// both ways out, because the set belongs to the outermost guard and the imported map must not keep
// hold of it.
void CMap::LoadImport(CMap& imported, const std::string& src)
{
    imported.open_ = open_;
    bool loaded = false;
    try {
        loaded = imported.Load(src);
    } catch (...) {
        imported.open_ = nullptr;
        throw;
    }
    imported.open_ = nullptr;
    if (!loaded)
        ThrowFailedLoad(src);
}

// Imported settings replace what has been read so far, so elements before the mpml element are
// overridden and those after it override the import. Points, entities and geography are merged by
// id, the imported one winning.
void CMap::ReadMpml(const char** attributes)
{
    std::string src;
    std::string type = "import";
    GetAttribute(attributes, "src", src);
    GetAttribute(attributes, "type", type);
    if (src.empty() || type != "import")
        return;
    CMap imported("");
    // The aliases go in before the load. If this map has read b.etml with ow set to a.etml, the
    // imported map's own etml element for a.etml finds the name taken, and its entity "a.etml:5"
    // uses definition 5 of b.etml.
    for (const auto& [alias, file] : aliases_) {
        imported.entityFiles_[alias] = file;
        imported.aliases_[alias] = file;
    }
    LoadImport(imported, src);
    record_ = imported.record_;
    replaceList_ = imported.replaceList_;
    mapNumber_ = imported.mapNumber_;
    type_ = imported.type_;
    tp_ = imported.tp_;
    tableByte_ = imported.tableByte_;
    displayName_ = imported.displayName_;
    bgm_ = imported.bgm_;
    bgColor_ = imported.bgColor_;
    near_ = imported.near_;
    far_ = imported.far_;
    angle_ = imported.angle_;
    fogEnable_ = imported.fogEnable_;
    fogBegin_ = imported.fogBegin_;
    fogEnd_ = imported.fogEnd_;
    fogColor_ = imported.fogColor_;
    terrain_ = imported.terrain_;
    rpml_ = imported.rpml_;
    foot_ = imported.foot_;
    for (auto& [id, point] : imported.beginPoints_)
        beginPoints_[id] = point;
    for (auto& [id, point] : imported.points_)
        SetPointEntry(id, point);
    for (auto& [file, defs] : imported.entityFiles_)
        entityFiles_[file] = defs;
    for (auto& [id, entity] : imported.entities_)
        entities_[id] = entity;
    current_ = nullptr;
    for (auto& [id, geography] : imported.geography_)
        geography_[id] = geography;
}

// The import is read as an outline too, and only its record, bgm and geography are carried over.
void CMap::ReadOutlineMpml(const char** attributes)
{
    std::string src;
    GetAttribute(attributes, "src", src);
    if (src.empty())
        return;
    CMapOutline imported("");
    LoadImport(imported, src);
    record_ = imported.record_;
    bgm_ = imported.bgm_;
    current_ = nullptr;
    for (auto& [id, geography] : imported.geography_)
        geography_[id] = geography;
}

void CMap::ReadGeography(const char** attributes)
{
    CGeographyDef def;
    def.id = RequireInt(*this, attributes, "id");
    if (!GetAttributeInt(*this, attributes, "parent", def.parent))
        def.parent = -1;
    if (!GetAttributeUInt(*this, attributes, "type", def.type))
        def.type = 0;
    def.pos = OptionalVec3(*this, attributes, "pos", D3DXVECTOR3(0, 0, 0));
    def.dir = OptionalVec3(*this, attributes, "dir", D3DXVECTOR3(0, 0, 1));
    def.scale = OptionalVec3(*this, attributes, "scale", D3DXVECTOR3(1, 1, 1));
    GetAttributeStringDefault(*this, attributes, "src", def.src, std::string());
    GetAttributeStringDefault(*this, attributes, "texturesrc", def.texturesrc, "replace:GEOGRAPHY");
    GetAttributeBoolDefault(*this, attributes, "visual", def.visual, false);
    GetAttributeBoolDefault(*this, attributes, "collision", def.collision, false);
    std::string word = "fixed";
    GetAttribute(attributes, "collisiontype", word);
    // Words other than the three read as fixed.
    def.collisionType = ModelTypeFromName(word);
    // A repeated id replaces the earlier piece whole, its chip grid included.
    CGeographyDef& stored = geography_[def.id];
    stored = std::move(def);
    // ReadChip and OnTextBeforeEnd fill this entry until the geography element ends.
    current_ = &stored;
}

// Records the prefix and size of the grid; the cells follow when OnTextBeforeEnd passes the text
// on. The size is read as signed so that a negative number is caught before it turns into a huge
// unsigned one.
void CMap::ReadChip(const char** attributes)
{
    const std::string prefix = RequireAttribute(*this, attributes, "prefix");
    const std::int32_t signedWidth = RequireInt(*this, attributes, "width");
    const std::int32_t signedHeight = RequireInt(*this, attributes, "height");
    if (!current_)
        return;
    // A grid without cells (a mod's typo) leaves its one piece out, not the whole map.
    if (signedWidth <= 0 || signedHeight <= 0) {
        bren::WriteLog(bren::FormatString("chip %dx%d: geography %d of %s left out", signedWidth, signedHeight,
                                          current_->id, name_.c_str()),
                       "");
        geography_.erase(current_->id);
        // The pointer would refer to the erased entry. Clearing it also makes OnTextBeforeEnd
        // ignore the text of this chip element.
        current_ = nullptr;
        return;
    }
    const auto width = static_cast<std::uint32_t>(signedWidth);
    const auto height = static_cast<std::uint32_t>(signedHeight);
    // Mods write these numbers: refuse a grid too large to hold before anything is allocated.
    if (std::uint64_t(width) * height > kMaxChipCells) {
        bren::WriteLog(bren::FormatString("chip %ux%u is over %u cells", width, height, unsigned(kMaxChipCells)),
                       "");
        ThrowFailedLoad(name_);
    }
    current_->chipPrefix = prefix;
    current_->chipWidth = width;
    current_->chipHeight = height;
}

void CMap::OnEndElement(const char* name)
{
    if (std::strcmp(name, "geography") == 0)
        current_ = nullptr;
}

bool CMap::OnTextBeforeEnd(const char* name, const std::string& text)
{
    // ReadChip sets the prefix only after it has accepted the grid, so a prefix here means the
    // size is known. An empty one leaves the cells unread.
    if (std::strcmp(name, "chip") == 0 && current_ && !current_->chipPrefix.empty())
        SetChipCells(*current_, text.data(), text.size());
    return true;
}

void CMap::ReadBeginPoint(const char** attributes)
{
    const std::int32_t id = RequireInt(*this, attributes, "id");
    const D3DXVECTOR3 pos = RequireVec3(*this, attributes, "pos");
    const D3DXVECTOR3 dir = RequireVec3(*this, attributes, "dir");
    const D3DXVECTOR3 eye = OptionalVec3(*this, attributes, "eye", D3DXVECTOR3(kNoEye, kNoEye, kNoEye));
    beginPoints_[id] = BeginPointRef(new CBeginPoint(id, pos, dir, eye));
}

// routeCells_ was built from the old points, so a change drops it. A replaced point has its links
// cleared to break the hold between points and links; putting the same point back keeps them.
void CMap::SetPointEntry(std::int32_t id, const MapPointRef& point)
{
    routeCells_.reset();
    auto it = points_.find(id);
    if (it != points_.end()) {
        if (it->second.get() != point.get())
            it->second->ClearLinks();
        it->second = point;
    } else {
        points_.emplace(id, point);
    }
}

void CMap::ReadPoint(const char** attributes)
{
    const std::int32_t id = RequireInt(*this, attributes, "id");
    const D3DXVECTOR3 pos = RequireVec3(*this, attributes, "pos");
    std::int32_t level = 0;
    if (!GetAttributeInt(*this, attributes, "lv", level))
        level = 0;
    SetPointEntry(id, MapPointRef(new CMapPoint(id, level, pos)));
}

void CMap::ReadEtml(const char** attributes)
{
    const std::string src = RequireAttribute(*this, attributes, "src");
    try {
        LoadEntityFile(src);
    } catch (const bren::Common::CException& e) {
        // Its entities are left out one by one as they name it.
        bren::WriteLog(e.Text() + ": " + src + " of " + name_ + " left out", "");
        return;
    }
    std::string ow;
    if (!GetAttribute(attributes, "ow", ow))
        return;
    auto found = entityFiles_.find(src);
    if (found == entityFiles_.end())
        return;
    const EntityDefFileRef file = found->second;
    // Reached even if the file was already loaded, so a later etml element can still add a name
    // for it. emplace keeps an existing entry: the first file under a name stays.
    entityFiles_.emplace(ow, file);
    aliases_.emplace(ow, file);
}

// Expects src as file:number, split at the first colon, so "a.etml:12" asks for definition 12. A
// missing colon, an empty file name, or a number that is -1 or does not parse throws, while a
// well-formed src without a definition is only logged.
void CMap::ReadEntity(const char** attributes)
{
    const std::int32_t id = RequireInt(*this, attributes, "id");
    const D3DXVECTOR3 pos = RequireVec3(*this, attributes, "pos");
    const D3DXVECTOR3 dir = OptionalVec3(*this, attributes, "dir", D3DXVECTOR3(0, 0, 1));
    const D3DXVECTOR3 scale = OptionalVec3(*this, attributes, "scale", D3DXVECTOR3(1, 1, 1));
    const std::string src = RequireAttribute(*this, attributes, "src");
    const std::size_t colon = src.find(':');
    std::string file;
    std::string numberText = src;
    std::int32_t number = -1;
    if (colon != std::string::npos) {
        file = src.substr(0, colon);
        numberText = src.substr(colon + 1);
        if (!bren::ParseInt(numberText.c_str(), number))
            number = -1;
    }
    if (file.empty() || number == -1)
        throw bren::Common::CException("invalid entity:" + numberText);
    EntityDefRef def = FindEntityDef(file, number);
    if (!def) {
        // One entity a mod names wrongly is left out; the map is entered without it.
        bren::WriteLog(bren::FormatString("not found:%s-%d: entity %d of %s left out", file.c_str(), number, id,
                                          name_.c_str()),
                       "");
        return;
    }
    ScriptEntityRef entity(new CScriptEntity(id, def, file, pos, dir, scale, number));
    // A repeated id replaces the entity in the map, while the list receives both.
    entities_[id] = entity;
    if (entityList_)
        entityList_->push_back(entity);
}

// Near is at most 1 and far at least 30. With near 5, far 40 and a factor of 0.5 the result is 1
// and 30, because 20 is too short.
std::pair<float, float> CMap::GetClipRange(float viewFactor) const
{
    const float nearClip = near_ < 1.0f ? near_ : 1.0f;
    const float farScaled = far_ * viewFactor;
    return {nearClip, farScaled > 30.0f ? farScaled : 30.0f};
}

// Scales the fog with the clip range. With far 1000, begin 500, end 2000 and a factor of 0.5, F is
// 500: start becomes 250, and the end of 1000 is cut to 500. With begin 1500 the start of 750 lies
// past the end, so the fog fills the last 5 units, 495 to 500.
std::pair<float, float> CMap::GetFogRange(float viewFactor) const
{
    if (!fogEnable_)
        return {100000.0f, 200000.0f};
    const float F = GetClipRange(viewFactor).second;
    float start = fogBegin_ * F / far_;
    float end = fogEnd_ * F / far_;
    if (end > F)
        end = F;
    if (start > end) {
        start = F - 5.0f;
        end = F;
    }
    return {start, end};
}

CMap::FootEffect CMap::GetFootEffect(std::uint8_t groundKind) const
{
    if (groundKind >= foot_.size())
        return FootEffect{};
    return foot_[groundKind];
}

// Does not return null: an unknown id gets a point at the origin with a zero direction, which
// stays in the map for later calls.
BeginPointRef CMap::GetBeginPoint(std::int32_t id)
{
    BeginPointRef& slot = beginPoints_[id];
    if (!slot)
        slot = BeginPointRef(new CBeginPoint(id, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0)));
    return slot;
}

MapPointRef CMap::GetPoint(std::int32_t id)
{
    MapPointRef& slot = points_[id];
    if (!slot) {
        slot = MapPointRef(new CMapPoint(id, 0, D3DXVECTOR3(0, 0, 0)));
        // The added point changes points_, so the cached cells no longer match.
        routeCells_.reset();
    }
    return slot;
}

// Built on first use after a change. Do not keep the reference across SetPointEntry, AddPoint or a
// GetPoint that makes a new point, as these drop the index.
const CRoutePointCells& CMap::GetRoutePointCells() const
{
    if (!routeCells_)
        routeCells_ = std::make_shared<const CRoutePointCells>(points_);
    return *routeCells_;
}

// A negative id asks for one above the highest: with points 3 and 7 it becomes 8. A taken id gives
// a null reference and changes nothing. No route links are made here; that takes another
// BuildRouteLinks.
MapPointRef CMap::AddPoint(std::int32_t id, const D3DXVECTOR3& position, std::int32_t level)
{
    if (id < 0)
        id = points_.empty() ? 0 : points_.rbegin()->first + 1;
    if (points_.count(id) != 0)
        return MapPointRef();
    MapPointRef point(new CMapPoint(id, level, position));
    points_.emplace(id, point);
    routeCells_.reset();
    return point;
}

// Chooses ids as AddPoint does, and also refuses a null definition.
ScriptEntityRef CMap::AddEntity(std::int32_t id, const EntityDefRef& definition, const std::string& fileName,
                                const D3DXVECTOR3& position, const D3DXVECTOR3& direction, const D3DXVECTOR3& scale)
{
    if (!definition)
        return ScriptEntityRef();
    if (id < 0)
        id = entities_.empty() ? 0 : entities_.rbegin()->first + 1;
    if (entities_.count(id) != 0)
        return ScriptEntityRef();
    ScriptEntityRef entity(new CScriptEntity(id, definition, fileName, position, direction, scale, definition->id));
    entities_.emplace(id, entity);
    return entity;
}

// False means the name is already held, by a file or an alias; a failed load throws. The entry is
// added only after the load, so a failed file leaves none behind.
bool CMap::LoadEntityFile(const std::string& fileName)
{
    if (entityFiles_.count(fileName) != 0)
        return false;
    bren::StreamRef stream = OpenResource(fileName);
    bren::ThrowIfNotFound(stream, fileName);
    EntityDefFileRef file(new CEntityDefFile());
    file->SetStream(stream);
    if (!file->Load(fileName))
        ThrowFailedLoad(fileName);
    entityFiles_.emplace(fileName, file);
    return true;
}

EntityDefRef CMap::FindEntityDef(const std::string& fileName, std::int32_t number) const
{
    auto it = entityFiles_.find(fileName);
    if (it == entityFiles_.end())
        return EntityDefRef();
    return it->second->FindDef(number);
}

// Tries each ordered pair of route nodes, so the cost grows with the square of their number.
// Without geography the sight test is skipped and the levels alone decide.
void CMap::BuildRouteLinks(CScene& scene)
{
    std::vector<MapPointRef> nodes;
    for (auto& [id, point] : points_)
        if (IsRouteNodeId(id))
            nodes.push_back(point);
    if (nodes.empty())
        return;
    routeLinks_.clear();
    routeCursor_ = 0;
    for (MapPointRef& node : nodes) {
        node->ClearLinks();
        // A node counts as unreached until a link leading to it is found below.
        node->SetNoIncomingLink(true);
    }
    CGeographySet* geography = scene.HasGeography() ? &scene.GetGeography() : nullptr;
    std::map<std::uint64_t, RouteLinkRef> made;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            if (i == j)
                continue;
            const MapPointRef& a = nodes[i];
            const MapPointRef& b = nodes[j];
            // One level up is allowed and any number down, so levels 0 and 2 can link only from 2
            // to 0. The 64-bit difference cannot overflow.
            if (std::int64_t(b->GetLevel()) - a->GetLevel() > 1)
                continue;
            // IsSightClear raises both ends by 0.5 itself; dynamic pieces do not count.
            if (geography && !geography->IsSightClear(a->GetPosition(), b->GetPosition(), true))
                continue;
            b->SetNoIncomingLink(false);
            // Looks for a link already made the other way, from j to i. If there is one, this
            // direction gets a CRouteLinkBack built on it, so routeLinks_ holds the pair once and
            // UpdateRouteLinks visits it once per round.
            auto back = made.find((std::uint64_t(j) << 32) | i);
            if (back != made.end()) {
                a->AddLink(RouteLinkBaseRef(new CRouteLinkBack(back->second, b)));
                continue;
            }
            D3DXVECTOR3 d = b->GetPosition() - a->GetPosition();
            // This is the squared distance: an offset of (3, 0, 4) gives 25, not 5.
            const float length = d.x * d.x + d.y * d.y + d.z * d.z;
            RouteLinkRef link(new CRouteLink(a, b, length));
            made.emplace((std::uint64_t(i) << 32) | j, link);
            routeLinks_.push_back(link);
            a->AddLink(link);
        }
    }
}

// Refreshes at most routeStep_ links per call, which spreads the work. With 10 links and a step of
// 4 the calls cover 0 to 3, 4 to 7, then 8 and 9, and start over.
void CMap::UpdateRouteLinks(CScene& scene)
{
    const std::int32_t n = static_cast<std::int32_t>(routeLinks_.size());
    if (n == 0)
        return;
    if (routeCursor_ >= n)
        routeCursor_ = 0;
    std::int32_t last;
    if (routeCursor_ + routeStep_ > n)
        last = n;
    else
        last = routeCursor_ + routeStep_;
    for (std::int32_t i = routeCursor_; i < last; ++i)
        routeLinks_[std::size_t(i)]->UpdatePassable(scene);
    routeCursor_ = last >= n ? 0 : last;
}

// The base gets an empty name so that it reads nothing; outline_ must be set before Load, or the
// callbacks would read the full map.
CMapOutline::CMapOutline(const std::string& name) : CMap("")
{
    outline_ = true;
    if (!name.empty() && !Load(name))
        throw bren::Common::CException("Failed Load:" + name);
}

} // namespace thv
