#pragma once
// The services the start-up loaders build: the string table and the game tables, the text
// lookup, the large font, the sound manager, the four input devices with the menu input, and
// the effect manager.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/app/sound_effects.h"
#include "game/data/record_table.h"

namespace bren {
class CInputDevice;
class CSoundManager;
class CGlyphCache;
class CEffectManager;
} // namespace bren

namespace thv {

using bren::CEffectManager;

// A "string.tbl" record: the message key (1-byte length) and its text (4-byte length).
struct CStringRecord {
    std::string key;
    std::string text;
    bool Parse(bren::CStream& stream);
};

class CStringTable : public CRecordTable<CStringRecord, &CStringRecord::key> {};

CStringTable& GetStringTable();

// "string.tbl", then every game table in its order; the first failure leaves by exception.
void LoadGameTables();
// The text of the key; the key itself when there is none.
const std::string& LookupText(const std::string& key);
// A looked-up text with its first "%s" replaced by the value. The format comes from data, so it
// never reaches printf: any other '%' sequence stays as written, "%%" becomes '%'.
std::string FillTextFormat(const std::string& format, const std::string& value);
// The same for several values: each conversion ('%', flags, width, precision, length and a
// letter) takes the next value as text, padded to its width ('-' on the right); conversions
// beyond the values give nothing. The result grows as needed.
std::string FillTextFormatArgs(const std::string& format, const std::vector<std::string>& values);

// The "large" text font (until the font layer exists: created in name only).
void CreateFonts();
bren::CGlyphCache* GetLargeFont();

void InitSound();
bren::CSoundManager& GetSoundManager();
// The sound manager, or null outside its life.
bren::CSoundManager* GetSoundManagerIfAny();
void ReleaseSoundManager();
void SetSeEnabled(bool on);
bool IsSeEnabled();
void PlaySe(std::int32_t id);
// Tests: while set, PlaySe appends the ids here and plays nothing; null plays again.
void SetSeRecorder(std::vector<std::int32_t>* ids);

void InitInputDevices();
bren::CInputDevice& GetInputDevice(std::int32_t index);
std::uint32_t GetMenuInput(bren::CInputDevice& device, bool pageKeys, bool heldButtons);

void InitEffects();
CEffectManager& GetEffectManager();
CEffectManager* GetEffectManagerIfAny();
void ReleaseEffectManager();

// The texture cache drops what nothing holds (mode 2, names kept).
void CollectUnusedTextures();

using CSoundManagerAccess = bren::CSoundManager*;

} // namespace thv
