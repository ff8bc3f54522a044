#pragma once
// Render presets by code and by name. A model material picks its preset code from keywords in
// its name and its draw order from an "ORDER" suffix; the code map owns the presets.
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "platform/win32/win_types.h"

namespace bren {

class CModel;
class CTransformNode;

class CRenderPreset {
public:
    virtual ~CRenderPreset() = default;
    // Queues material `material` of model for drawing with node at view depth.
    virtual void Enqueue(CTransformNode* node, float depth, int material, CModel* model) = 0;
};

using RenderPresetRef = ref_object<CRenderPreset>;

extern std::map<WORD, RenderPresetRef> g_presetsByCode;
extern std::map<std::string, WORD> g_presetCodesByName;

// Insertions never replace an entry already there.
void RegisterPreset(WORD code, const RenderPresetRef& preset);
void RegisterPresetName(const std::string& name, WORD code);
// The preset of code, or null.
CRenderPreset* FindPreset(WORD code);
// The names of the standard table: the keywords, "REND00" to "REND10" and DEFAULT.
void RegisterStandardPresetNames();
// Empties the name map, then the code map.
void ClearRenderPresets();

const std::map<std::string, WORD>& GetPresetNameMap();
// DEFAULT's code; 2000 (the alpha preset DEFAULT names) before the table exists, inserting nothing.
WORD GetDefaultPresetCode();
// The code of the longest registered name found in name (ties: the first in byte order).
WORD PresetCodeFromName(const std::string& name);
// The number after the first "ORDER" (decimal, or hexadecimal after "0x"), low 16 bits; else 0.
WORD DrawOrderFromName(const std::string& name);

} // namespace bren
