#pragma once
// Model descriptions (".hmml"): how a character looks before its equipment is known: gender,
// the default part model of each body region, texture replacements and the extras of a visual
// definition. A description can include another (`hmml src`) and take equipment from an item
// list (`itml src`). Turned into a character visual with the parts the caller chose.
#include <cstdint>
#include <exception>
#include <map>
#include <string>

#include "framework/io/xml_reader.h"
#include "game/world/visual/definition_block.h"
#include "game/world/visual/texture_replace.h"
#include "game/world/visual/visual.h"
#include "game/world/visual/vmod.h"

namespace thv {

class CModelPartSet;

class CHmml final : public bren::CXmlReader {
public:
    // Loads the description (an empty name gives an empty one). A missing file throws
    // "NotFound:<name>"; a read or syntax error, or a description that includes itself, throws
    // "Failed Load:<name>"; a required attribute that does not read throws "NotFound:%s(%d)".
    explicit CHmml(const std::string& name = std::string());
    ~CHmml() override;

    // 0 when the region has no default part.
    std::uint32_t FindEquip(std::uint8_t region) const;

    // A character visual from this description and a new part set bound to the modification.
    VisualRef CreateVisual(const VmodRef& vmod) const;
    // Fills the set's empty regions with the defaults, removes the modification's disabled
    // regions, resolves the set with this gender and builds the visual from its definition.
    VisualRef BuildVisual(CModelPartSet& parts) const;

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;

    CDefinitionBlock block;
    std::uint8_t gender = 0;
    TextureReplaceSetRef textures;
    std::map<std::uint8_t, std::uint32_t> equip;
    std::uint8_t currentRegion = 255;

private:
    void Load(const std::string& name);
    void ReadElement(const char* name, const char** attributes);
    void Include(const std::string& name);

};

using HmmlRef = bren::ref_object<CHmml>;

// The effects strung along a weapon, one per element stat type (fire, water, wind, soil,
// light, dark, bomb, ice, thunder, sand); 0 past the last.
constexpr std::size_t kWeaponEffectCount = 10;
std::uint32_t WeaponEffect(std::size_t statType);
// "nullN<c>..." becomes "null<N+1000><c>.hmml" ("null<N+1000>.hmml" for a '.') while the
// placeholder switch is on and N is 0..999; every other name stays.
std::string MapPlaceholderName(const std::string& name);
// Placeholder switch := Ctrl held now; drops the hero records' descriptions and the Mesh cache.
bool ReloadModelDescriptions();

} // namespace thv
