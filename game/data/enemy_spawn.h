#pragma once
// Spawning an enemy: the enemy kind's record is copied and the copy adjusted by a spawn
// specification (key and value texts from a map script, the arena or the mob-core features), so
// every enemy keeps its own stats, flags, AI, scripts and drops. Beside it the AI definition an
// enemy kind's AI starts from, shared by every enemy of the kind.
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "game/data/enemy_tables.h"
#include "game/world/ai/aiml.h"

namespace thv {

// Key text -> value text; keys compare exactly.
using CSpawnSpec = std::map<std::string, std::string>;

// The adjusted copy (its file word -1); the spawn keys may be null.
bren::ref_object<CEnemyRecord> SpawnEnemy(const CEnemyRecord& record, const CSpawnSpec* spec);

// The presets the spawn keys apply.
void ApplyDeathActionPreset(CEnemyRecord& record);
void ApplySensePreset(CEnemyRecord& record);
void ApplyNoDropPreset(CEnemyRecord& record);
void ApplyGuardRemovalPreset(CEnemyRecord& record);
void ApplyBossPreset(CEnemyRecord& record);
void ApplyPracticePreset(CEnemyRecord& record);
void ApplyComboTrialPreset(CEnemyRecord& record);
void ApplyArenaPreset(CEnemyRecord& record);

// The shared definition of the record's enemy kind: "_mob" + id + ".aiml", or "act_base.aiml"
// when the media has no such file; made once per id.
bren::ref_object<CAiml> FindMobAiDefinition(const CEnemyRecord& record);
// Drops every cached definition (at exit).
void ReleaseMobAiDefinitions();

} // namespace thv
