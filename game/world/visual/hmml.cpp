/*
 * Reads a model description from a resource and builds a character visual from it. Load parses the
 * text, and ReadElement collects equipment per region, gender, texture replacements and the body
 * block, loading an included description as a nested object. BuildVisual then fills the empty
 * regions of a part set, resolves the parts, creates the visual, merges the block into it and adds
 * effects along the weapon. A file-wide switch changes which resource names later loads ask for.
 */
#include "game/world/visual/hmml.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/item/itml_reader.h"
#include "game/player/xml_attributes.h"
#include "game/resource/media.h"
#include "game/world/visual/char_visual.h"
#include "game/world/visual/model_part_set.h"
#include "game/world/visual/visual_caches.h"
#include "platform/window/keyboard.h"

namespace thv {

namespace {

// Regions filled from the description when the part set has none, in this order.
constexpr std::uint8_t kDefaultRegions[] = {30, 40, 50, 20, 10, 100, 110, 80};
// Also the last of the default regions, so the weapon can come from the description.
constexpr std::uint8_t kWeaponRegion = 80;
// Effect per stat type of the weapon (fire, water, wind, soil, light, dark, bomb, ice,
// thunder, sand).
constexpr std::uint32_t kWeaponEffects[kWeaponEffectCount] = {475, 1818, 490, 487, 470, 482, 1821, 479, 1824, 1827};
// Both the step between effects in a row and the weapon span that must be exceeded to get a row at
// all.
constexpr float kWeaponEffectSpacing = 0.4f;

// Written only by ReloadModelDescriptions, so names stay unmapped until a reload with Ctrl held
// down.
bool g_placeholderSwitch = false;

// The descriptions being loaded (main thread only): an include circle fails instead of
// recursing without end.
std::set<std::string>& LoadingNames()
{
    static std::set<std::string> names;
    return names;
}

bool Is(const char* name, const char* expected) { return std::strcmp(name, expected) == 0; }

// The parent and scale the weapon effects share for the whole run.
const bren::ref_object<std::int32_t>& SharedZero()
{
    static const bren::ref_object<std::int32_t> zero(new std::int32_t(0));
    return zero;
}
const bren::ref_object<float>& SharedOne()
{
    static const bren::ref_object<float> one(new float(1.0f));
    return one;
}

// Parent and scale are shared objects: writing through one entry's reference would alter the other
// weapon effects too. The position belongs to the entry.
void AddWeaponEffect(CDefinitionBlock& block, std::uint32_t id, float z, bool scaled)
{
    CEffectAttachment effect;
    effect.id = id;
    effect.parent = SharedZero();
    effect.pos = bren::ref_object<D3DXVECTOR3>(new D3DXVECTOR3(0, 0, z));
    if (scaled)
        effect.scale = SharedOne();
    effect.timelag = true;
    block.GetEffects().push_back(std::move(effect));
}

} // namespace

std::uint32_t WeaponEffect(std::size_t statType)
{
    // A negative number converted to size_t is huge, so it gives 0 as well.
    return statType < kWeaponEffectCount ? kWeaponEffects[statType] : 0;
}

std::string MapPlaceholderName(const std::string& name)
{
    if (!g_placeholderSwitch || name.compare(0, 4, "null") != 0)
        return name;
    // "null%d%c": strtol reads what %d would, and clamps where %d would overflow.
    const char* digits = name.c_str() + 4;
    char* end = nullptr;
    const long n = std::strtol(digits, &end, 10);
    // Needs a number from 0 to 999 with at least one character after it; a bare "null7" is
    // returned unchanged.
    if (end == digits || *end == '\0' || n < 0 || n > 999)
        return name;
    const char c = *end;
    // Adding 1000 gives four digits: null7.hmml becomes null1007.hmml, and null7b.hmml becomes
    // null1007b.hmml. Whatever follows the character c is replaced by the fixed ending.
    const std::string number = std::to_string(n + 1000);
    return c == '.' ? "null" + number + ".hmml" : "null" + number + c + ".hmml";
}

bool ReloadModelDescriptions()
{
    // The top bit says whether Ctrl is down at this moment; the choice holds until the next
    // reload.
    g_placeholderSwitch = (static_cast<std::uint16_t>(GetAsyncKeyState(VK_CONTROL)) & 0x8000u) != 0;
    ReleaseHeroModels();
    ClearMeshCache();
    return g_placeholderSwitch;
}

CHmml::CHmml(const std::string& name) : CXmlReader(nullptr), textures(new CTextureReplaceSet())
{
    // The texture set must exist by now, as elements write into it during the parse. An empty name
    // loads nothing and is no error.
    Load(name);
}

CHmml::~CHmml() = default;

void CHmml::Load(const std::string& name)
{
    if (name.empty())
        return;
    const std::string fileName = MapPlaceholderName(name);
    // The mapped name is the key. This throw comes before leave exists, so the entry of the outer
    // load stays until that load ends.
    if (!LoadingNames().insert(fileName).second)
        throw bren::Common::CException("Failed Load:" + fileName);
    // Takes the name out on return and on a throw alike; left in, it would make each later load of
    // that description fail.
    struct Leave {
        const std::string& name;
        ~Leave() { LoadingNames().erase(name); }
    } leave{fileName};

    std::string text;
    const bool read = ReadResourceText(fileName, text);
    TakeFailure();
    const bool parsed = read && CXmlReader::Parse(text.data(), static_cast<int>(text.size()), true) != 0;
    // Runs before the parsed test, so a failure it throws reaches the caller in place of the
    // general message.
    RethrowFailure();
    if (!parsed)
        throw bren::Common::CException("Failed Load:" + fileName);
}

void CHmml::OnStartElement(const char* name, const char** attributes)
{
    RunGuarded([&] { ReadElement(name, attributes); }, true);
}

// Every end tag resets the region, that of an equip element included, so a region id serves the
// first equip inside it.
void CHmml::OnEndElement(const char*) { currentRegion = 255; }

void CHmml::ReadElement(const char* name, const char** attributes)
{
    if (Is(name, "hmml")) {
        std::string source;
        if (GetAttributeString(*this, attributes, "src", source))
            Include(source);
    } else if (Is(name, "itml")) {
        CEquipListReader reader;
        reader.Load(RequireAttribute(*this, attributes, "src"));
        // Later sources win: an entry here overwrites the id the region already had.
        for (const auto& [region, baseId] : *reader.GetMap())
            equip[region] = baseId;
    } else if (Is(name, "gender")) {
        gender = GenderFromName(RequireAttribute(*this, attributes, "gender"));
    } else if (Is(name, "replace")) {
        const std::string key = RequireAttribute(*this, attributes, "key");
        textures->SetDescriptionEntry(key, RequireAttribute(*this, attributes, "value"));
    } else if (Is(name, "texture")) {
        const std::string texture = RequireAttribute(*this, attributes, "name");
        textures->SetTexture(texture, RequireAttribute(*this, attributes, "src"));
    } else if (Is(name, "region")) {
        currentRegion = RegionFromName(RequireAttribute(*this, attributes, "id"));
    } else if (Is(name, "equip")) {
        std::uint32_t baseId = 0;
        if (!GetAttributeUInt(*this, attributes, "baseid", baseId))
            ThrowAttributeNotFound(*this, "baseid");
        equip[currentRegion] = baseId;
    } else {
        // The result is dropped, so an element the block does not know either is skipped without
        // an error.
        block.ReadElement(*this, name, attributes);
    }
}

// Gender and textures are replaced outright, equipment is overwritten region by region and the
// block is merged. The include therefore has to come before the description's own elements, as it
// does when src stands on the root element; those then override the base.
void CHmml::Include(const std::string& name)
{
    const CHmml base(name);
    gender = base.gender;
    textures = base.textures;
    for (const auto& [code, id] : base.equip)
        equip[code] = id;
    block.Merge(base.block);
}

// 0 means no equipment, so a stored id of 0 counts as none too.
std::uint32_t CHmml::FindEquip(std::uint8_t region) const
{
    auto it = equip.find(region);
    return it == equip.end() ? 0 : it->second;
}

VisualRef CHmml::CreateVisual(const VmodRef& vmod) const
{
    CModelPartSet parts(vmod);
    return BuildVisual(parts);
}

VisualRef CHmml::BuildVisual(CModelPartSet& parts) const
{
    // Regions the part set already fills win over the description.
    for (std::uint8_t code : kDefaultRegions)
        if (parts.Find(code) == 0)
            if (const std::uint32_t id = FindEquip(code); id != 0)
                parts.Set(code, id);
    CVmod& vmod = parts.GetDefinition().GetVmod();
    // Must follow the filling above, so that the default parts are in the set when regions are
    // disabled, and precede Resolve, which works on the final choice.
    vmod.ApplyDisabledRegions(parts);
    // A part that fails to load is reported by the loader; the visual shows the parts before it.
    parts.Resolve(gender);

    VisualRef visual = CreateCharacterVisual(parts.GetDefinition(), textures.get());
    CDefinitionBlock* target = visual->GetDefinitionBlock();
    // The description's own head, foot and focus replace the visual's, and its lists are appended.
    // The weapon effects below go into the visual's block only, so the description can build
    // further visuals unchanged.
    if (target != nullptr)
        target->Merge(block);

    const std::uint32_t weapon = parts.Find(kWeaponRegion);
    const std::int32_t statType = ElementIndex(vmod.weaponStatCode);
    // Stat type 10 (no element) and a weapon without record get no effects.
    const CRegionRecord* record = nullptr;
    // The range test guards the table index, and the record is looked up last, only for a weapon
    // that passed the other tests.
    if (target != nullptr && weapon != 0 && vmod.weaponStatCode != 0 && statType >= 0 && statType < std::int32_t(kWeaponEffectCount) &&
        (record = FindRegionRecord(weapon)) != nullptr) {
        const std::uint32_t effect = kWeaponEffects[statType];
        // Both ends are negated: weaponEnd 1.0 and weaponStart 0 give a = -1 and b = 0. The row
        // then puts effects at -1, -0.6 and -0.2 and stops, as 0.2 is past b.
        const float a = -record->weaponEnd;
        const float b = -record->weaponStart;
        if (std::fabs(a - b) > kWeaponEffectSpacing) {
            if (a < b) {
                float z = a;
                do {
                    AddWeaponEffect(*target, effect, z, true);
                    z = z + kWeaponEffectSpacing;
                } while (z < b);
            }
        } else {
            // A short span gets one effect in its middle with the scale left empty: ends of 0.3
            // and 0.1 give z = -0.2.
            AddWeaponEffect(*target, effect, (a + b) * 0.5f, false);
        }
    }
    visual->ApplyDefaultScale();
    vmod.ApplyTransform(*visual->GetNode());
    return visual;
}

} // namespace thv
