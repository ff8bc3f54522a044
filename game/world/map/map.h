#pragma once
// A map definition (".mpml"): the map-wide settings, the geography pieces with their chip
// layouts, begin points, points, entity definition files, script entities and the route links
// between route nodes. Read through the media mount list; a file may import another one.
//
// Fill-ins from the map's "mpml.tbl" record (for elements the file does not give): the type
// from byte 1, the tp flag from byte 3, the table byte from byte 4, the display name from
// text 1, the music from text 2 and the model replacement list from text 3.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "game/world/geography/geography_def.h"
#include "game/world/map/entity_def.h"
#include "game/world/map/map_points.h"
#include "game/world/visual/texture_replace.h"

namespace thv {

struct CMapRecord;
class CScene;
class CRoutePointCells;

// Fills the chip cells from chip text: one number per "," (decimal or "0x" hex, at most 65535).
void SetChipCells(CGeographyDef& definition, const char* text, std::size_t length);
// The most cells a chip layout may have.
inline constexpr std::uint64_t kMaxChipCells = 1048576;

class CMap : public bren::CXmlReader {
public:
    enum Given { GIVEN_TYPE, GIVEN_TP, GIVEN_NAME, GIVEN_BGM, GIVEN_BGCOLOR, GIVEN_PROJECTION, GIVEN_FOG,
                 GIVEN_TERRAIN, GIVEN_SERIALIZE, GIVEN_RPML, GIVEN_FOOTEF, GIVEN_COUNT };
    struct FootEffect {
        std::uint32_t effect = 0;
        std::uint32_t soundOffset = 0;
    };
    using EntityList = std::vector<ScriptEntityRef>;

    // An empty name gives an empty map; a file that does not load throws "Failed Load:" + name.
    explicit CMap(const std::string& name);
    ~CMap() override;

    bool Load(const std::string& name);
    // A further read into this map; the entities it makes are appended to the list.
    bool LoadWithEntities(const std::string& name, EntityList* entities);
    bool ReadFile(const std::string& name, EntityList* entities);

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;
    bool OnTextBeforeEnd(const char* name, const std::string& text) override;

    // (near, far) and (fog start, fog end) for the view-range factor (0.5 to 1).
    std::pair<float, float> GetClipRange(float viewFactor) const;
    std::pair<float, float> GetFogRange(float viewFactor) const;
    // Kinds 8 and above have no entry: effect 0, sound offset 0.
    FootEffect GetFootEffect(std::uint8_t groundKind) const;
    static std::uint8_t MapNumberFromName(const std::string& name);

    // Points, entities and route links.
    BeginPointRef GetBeginPoint(std::int32_t id);
    MapPointRef GetPoint(std::int32_t id);
    MapPointRef AddPoint(std::int32_t id, const D3DXVECTOR3& position, std::int32_t level = 0);
    ScriptEntityRef AddEntity(std::int32_t id, const EntityDefRef& definition, const std::string& fileName,
                              const D3DXVECTOR3& position, const D3DXVECTOR3& direction, const D3DXVECTOR3& scale);
    bool LoadEntityFile(const std::string& fileName);
    EntityDefRef FindEntityDef(const std::string& fileName, std::int32_t number) const;
    static bool IsRouteNodeId(std::int32_t id) { return id > 89999; }
    // The route points in cells for nearest-point searches, with the classes of points the links
    // join (made again after the links change); made on first use after the points change.
    const CRoutePointCells& GetRoutePointCells() const;
    void BuildRouteLinks(CScene& scene);
    void UpdateRouteLinks(CScene& scene);
    void RemoveEntity(std::int32_t id) { entities_.erase(id); }

    const std::string& GetName() const { return name_; }
    CMapRecord* GetRecord() const { return record_; }
    // The map-table record, for maps made in memory (tests, tools).
    void SetRecord(CMapRecord* record) { record_ = record; }
    const TextureReplaceSetRef& GetReplaceList() const { return replaceList_; }
    std::uint8_t GetMapNumber() const { return mapNumber_; }
    bool IsGiven(Given flag) const { return given_[flag]; }
    std::uint8_t GetType() const { return type_; }
    bool IsTeleportUsable() const { return tp_ != 0; }
    std::uint8_t GetTableByte() const { return tableByte_; }
    const std::string& GetDisplayName() const { return displayName_; }
    const std::string& GetBgm() const { return bgm_; }
    void SetBgm(const std::string& name) { bgm_ = name; }
    std::uint32_t GetBgColor() const { return bgColor_; }
    float GetNear() const { return near_; }
    float GetFar() const { return far_; }
    float GetAngle() const { return angle_; }
    bool IsFogEnabled() const { return fogEnable_; }
    float GetFogBegin() const { return fogBegin_; }
    float GetFogEnd() const { return fogEnd_; }
    std::uint32_t GetFogColor() const { return fogColor_; }
    const std::string& GetTerrainMode() const { return terrain_; }
    bool IsSerialized() const { return serialize_; }
    const std::string& GetRpml() const { return rpml_; }
    const std::array<FootEffect, 8>& GetFootEffects() const { return foot_; }
    const std::map<std::int32_t, BeginPointRef>& GetBeginPoints() const { return beginPoints_; }
    const std::map<std::int32_t, MapPointRef>& GetPoints() const { return points_; }
    const std::vector<RouteLinkRef>& GetRouteLinks() const { return routeLinks_; }
    std::int32_t GetRouteLinkCursor() const { return routeCursor_; }
    const std::map<std::string, EntityDefFileRef>& GetEntityFiles() const { return entityFiles_; }
    const std::map<std::string, EntityDefFileRef>& GetAliases() const { return aliases_; }
    const std::map<std::int32_t, ScriptEntityRef>& GetEntities() const { return entities_; }
    const std::map<std::int32_t, CGeographyDef>& GetGeography() const { return geography_; }

protected:
    // The outline reader keeps only what the music check, the map lookup and the minimap need.
    bool outline_ = false;

private:
    void SetFootDefaults();
    void ReadMpml(const char** attributes);
    void ReadOutlineMpml(const char** attributes);
    void ReadGeography(const char** attributes);
    void ReadChip(const char** attributes);
    void ReadBeginPoint(const char** attributes);
    void ReadPoint(const char** attributes);
    void ReadEtml(const char** attributes);
    void ReadEntity(const char** attributes);
    void ReadSetting(const char* name, const char** attributes);
    // The map an import loads, sharing this load's list of open files.
    void LoadImport(CMap& imported, const std::string& src);
    void SetPointEntry(std::int32_t id, const MapPointRef& point);

    std::string name_;
    CMapRecord* record_ = nullptr;
    TextureReplaceSetRef replaceList_;
    std::uint8_t mapNumber_ = 255;
    bool given_[GIVEN_COUNT] = {};
    std::uint8_t type_ = 255;
    std::uint8_t tp_ = 0;
    std::uint8_t tableByte_ = 0;
    std::string displayName_;
    std::string bgm_;
    std::uint32_t bgColor_ = 0xff000000u;
    float near_ = 0.1f;
    float far_ = 100.0f;
    float angle_ = 60.0f;
    bool fogEnable_ = false;
    float fogBegin_ = 10000.0f;
    float fogEnd_ = 20000.0f;
    std::uint32_t fogColor_ = 0xffffffffu;
    std::array<FootEffect, 8> foot_{};
    std::string terrain_ = "default";
    bool serialize_ = true;
    std::string rpml_;
    std::map<std::int32_t, BeginPointRef> beginPoints_;
    std::map<std::int32_t, MapPointRef> points_;
    mutable std::shared_ptr<const CRoutePointCells> routeCells_;
    std::vector<RouteLinkRef> routeLinks_;
    std::int32_t routeStep_ = 30;
    std::int32_t routeCursor_ = 0;
    std::map<std::string, EntityDefFileRef> entityFiles_;
    std::map<std::string, EntityDefFileRef> aliases_;
    std::map<std::int32_t, ScriptEntityRef> entities_;
    std::map<std::int32_t, CGeographyDef> geography_;
    CGeographyDef* current_ = nullptr;
    EntityList* entityList_ = nullptr;
    // The files open in this load (imports included), so that a file importing itself is refused.
    std::set<std::string>* open_ = nullptr;
};

using MapRef = bren::ref_object<CMap>;

class CMapOutline : public CMap {
public:
    explicit CMapOutline(const std::string& name);
};

} // namespace thv
