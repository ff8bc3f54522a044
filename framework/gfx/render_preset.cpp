/*
 * Keeps two tables, preset code to preset and name to code, and reads a material's settings out of
 * its name. PresetCodeFromName searches the material name for registered keywords and yields a
 * code, which FindPreset turns into the preset; DrawOrderFromName reads the number behind ORDER.
 * The names must be registered before materials are looked up, or each one gets the fallback code
 * 2000.
 */
#include "framework/gfx/render_preset.h"

#include <cstdio>

#include "framework/core/text.h"

namespace bren {

std::map<WORD, RenderPresetRef> g_presetsByCode;
std::map<std::string, WORD> g_presetCodesByName;

void RegisterPreset(WORD code, const RenderPresetRef& preset) { g_presetsByCode.emplace(code, preset); }

void RegisterPresetName(const std::string& name, WORD code) { g_presetCodesByName.emplace(name, code); }

CRenderPreset* FindPreset(WORD code)
{
    auto it = g_presetsByCode.find(code);
    return it == g_presetsByCode.end() ? nullptr : it->second.get();
}

void RegisterStandardPresetNames()
{
    static const struct {
        const char* name;
        WORD code;
    } names[] = {{"HIDE", 0},          {"ZDISOPAQUE", 1100}, {"OPAQUE", 1200},  {"OPAQUENOTCULL", 1300},
                 {"TREE", 1350},       {"CHAR", 1400},       {"ALPHA", 2000},   {"ALPHANOTCULL", 2100},
                 {"TREEALPHA", 2150},  {"ZWNALPHA", 2200},   {"ZWNALPHANOTCULL", 2300},
                 {"MUL", 3000},        {"ADD", 4000},        {"ZDISADD", 4100}};
    for (const auto& n : names)
        RegisterPresetName(n.name, n.code);
    // The index is the number in the name: REND04 stands for code 2000 and REND10 for 4100.
    static const WORD rend[] = {0, 1100, 1200, 1300, 2000, 2100, 2200, 2300, 3000, 4000, 4100};
    for (int i = 0; i < 11; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "REND%02d", i);
        RegisterPresetName(text, rend[i]);
    }
    RegisterPresetName("DEFAULT", 2000);
}

void ClearRenderPresets()
{
    if (!g_presetCodesByName.empty())
        g_presetCodesByName.clear();
    g_presetsByCode.clear();
}

const std::map<std::string, WORD>& GetPresetNameMap() { return g_presetCodesByName; }

// A lookup never inserts: an early DEFAULT of 0 (HIDE) would hide every keyword-less material
// for the rest of the run, since the build's own DEFAULT never replaces it.
WORD GetDefaultPresetCode()
{
    const auto it = g_presetCodesByName.find("DEFAULT");
    return it != g_presetCodesByName.end() ? it->second : WORD(2000);
}

WORD PresetCodeFromName(const std::string& name)
{
    const std::string* best = nullptr;
    WORD code = 0;
    for (const auto& [key, value] : g_presetCodesByName) {
        if (key.size() > name.size() || name.find(key) == std::string::npos)
            continue;
        // The longest keyword wins because short ones sit inside longer ones: TREEALPHA also
        // contains TREE and ALPHA, yet gives 2150. The strict comparison keeps the earlier key on
        // a tie.
        if (!best || key.size() > best->size()) {
            best = &key;
            code = value;
        }
    }
    return best ? code : GetDefaultPresetCode();
}

WORD DrawOrderFromName(const std::string& name)
{
    const std::size_t at = name.find("ORDER");
    if (at == std::string::npos)
        return 0;
    std::int32_t value = 0;
    if (!ParseInt(name.c_str() + at + 5, value))
        return 0;
    // Keeps the low 16 bits: ORDER12 gives 12, ORDER65537 gives 1.
    return static_cast<WORD>(value);
}

} // namespace bren
