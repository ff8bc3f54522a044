/*
 * Builds, hands out and tears down the services the rest of the game reaches through free
 * functions: data tables, text lookup and formatting, a font, sound, input devices and effects.
 * Sound and effects each live in a file-scope handle that an Init function fills and a Release
 * function empties; the plain getter needs a filled handle, while the IfAny getter answers null.
 * CreateFonts, InitSound and InitEffects read CGameState, whose GetInstance throws when the
 * settings file cannot be read. Loading and unloading the tables are mirror functions, so a table
 * added to one needs its place in the other.
 */
#include "game/app/game_data.h"

#include <cctype>

#include <algorithm>
#include <cstring>

#include "framework/app/input_device.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "framework/gfx/gdi_font.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/stream_util.h"
#include "framework/sound/sound_manager.h"
#include "game/app/game_state.h"
#include "game/app/unload_tables.h"
#include "game/data/attack_tables.h"
#include "game/data/enemy_tables.h"
#include "game/data/equip_mod_tables.h"
#include "game/data/hero_tables.h"
#include "game/data/item_set_table.h"
#include "game/data/job_skill_tables.h"
#include "game/data/map_table.h"
#include "game/data/quest_table.h"
#include "game/data/refining_table.h"
#include "game/data/region_tables.h"
#include "game/data/rpt_tables.h"
#include "game/item/alchemy_table.h"
#include "game/item/item_tables.h"
#include "game/resource/media.h"
#include "game/ui/effects/screen_effects.h"
#include "game/ui/messages/name_table.h"
#include "game/world/characters/player_char.h"
#include "game/world/effects.h"

namespace thv {

namespace {

bren::ref_object<bren::CSoundManager> g_soundManager;
// Consulted by PlaySe alone; a sound started directly on the manager ignores it.
bool g_seEnabled = true;
// The position in the vector is the index GetInputDevice takes.
std::vector<bren::ref_object<bren::CInputDevice>> g_inputDevices;
bren::ref_object<bren::CEffectManager> g_effectManager;
// Stands for the "large" font until the font layer registers real ones.
bren::CGlyphCache* g_largeFont = nullptr;

// Writes the option byte into the texture-creation flags while the effect table loads.
class CTextureOption : public bren::CTextureHook {
public:
    // Replaces the flags as a whole instead of merging bits, so what the texture loader had put
    // there is lost while the hook is pushed. Pool and the other arguments pass through unchanged.
    explicit CTextureOption(BYTE value) : value_(value) {}
    void Adjust(DWORD& flags, D3DPOOL&, UINT&, DWORD&) override { flags = value_; }

private:
    BYTE value_;
};

} // namespace

// Reads the text alone: the key comes first in the record, so the stream must already stand behind
// it.
bool CStringRecord::Parse(bren::CStream& stream)
{
    return bren::CTableFile::ReadString(stream, text);
}

CStringTable& GetStringTable()
{
    // Built on the first call, so it does not depend on the order in which the globals of other
    // files are constructed.
    static CStringTable table;
    return table;
}

void LoadGameTables()
{
    LoadTableResource("string.tbl", GetStringTable());
    LoadRegionTable();
    LoadNormalItemTable();
    LoadImportantItemTable();
    LoadTuneTable();
    LoadEquipTable();
    LoadSkillTable();
    LoadMagicTable();
    LoadItemSetTable();
    LoadNameTable();
    LoadRefiningTable();
    LoadMapTable();
    LoadHeroTable();
    LoadEquipModTable();
    LoadJobTable();
    LoadPassiveTable();
    LoadJobSkillTable();
    LoadEnemyTable();
    LoadShiftTable();
    LoadBreakableTable();
    LoadFaceEmotionTable();
    LoadWaypointTable();
    LoadRptTable();
    LoadQuestTable();
    LoadAlchemyTable();
    LoadEffectDataTable();
    LoadAttackTables();
    // Stays last: the effects' sections point into the attack data, so both the effect table and
    // the attack tables must be filled before the pointers are taken.
    CacheEffectEventTables();
}

void UnloadGameTables()
{
    // From here until the next load LookupText answers with the keys themselves.
    GetStringTable().Clear();
    GetRegionTable().Clear();
    GetNormalItemTable().Clear();
    GetImportantItemTable().Clear();
    GetTuneTable().Clear();
    GetEquipTable().Clear();
    GetSkillTable().Clear();
    GetMagicTable().Clear();
    GetItemSets().clear();
    GetNameMap().clear();
    GetNameTable().Clear();
    GetRefiningRecipes().clear();
    UnloadMapTable();
    ReleaseHeroModels();
    GetHeroTable().Clear();
    HeroColumnIds().clear();
    // Only the inner lists are emptied; the outer container keeps its groups, ready for the next
    // load. The passive and job skill indexes below are treated the same way.
    for (auto& group : GetEquipModGroups())
        group.clear();
    GetJobTable().Clear();
    for (CJobLevelList& list : GetPassiveIndex())
        list.clear();
    GetPassiveTable().Clear();
    for (CJobLevelList& list : GetJobSkillIndex())
        list.clear();
    GetJobSkillTable().Clear();
    GetEnemyTable().Reset();
    GetShiftTable().Clear();
    GetBreakableTable().Clear();
    GetFaceEmotionTable().Clear();
    GetWaypointTable().Clear();
    GetRptTable().Clear();
    GetQuestList().Clear();
    GetAlchemyTable().Clear();
    GetEffectDataTable().Clear();
    CAttackData::Clear();
    // The effects' sections point into the attack data just emptied.
    CacheEffectEventTables();
    CPlayerChar::ResetRandomSpecialIds();
}

// The result is a reference, either into the table, valid until the table is cleared, or to the
// argument itself when the key is unknown. A caller passing a temporary must therefore copy the
// text within the same expression.
const std::string& LookupText(const std::string& key)
{
    const CStringRecord* record = GetStringTable().Find(key);
    return record != nullptr ? record->text : key;
}

// Scans once from left to right, i on the current character and j running ahead over a possible
// conversion. With the values "ab" and "7", "%-5s|%3d" gives "ab", three blanks, "|", two blanks
// and "7". Inserted values are not scanned again, so a '%' inside one stays text.
std::string FillTextFormatArgs(const std::string& format, const std::vector<std::string>& values)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' as the very last character has nothing to introduce and is copied like plain text.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool left = false;
        // A blank is a flag too, so "100% done" holds the conversion "% d" and takes a value; a
        // literal percent sign has to be written "%%". The '0' flag is skipped without effect:
        // "%05d" with "42" is padded with blanks, not zeros.
        while (j < format.size() && std::strchr("-+ #0", format[j])) {
            left = left || format[j] == '-';
            ++j;
        }
        std::size_t width = 0;
        // The limit keeps data from asking for huge padding or overflowing the number: the width
        // ends at 9999 at most. For "%123456d" the loop stops at 1234, the '5' is no letter, and
        // the whole sequence is copied as text.
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 1000)
            width = width * 10 + static_cast<std::size_t>(format[j++] - '0');
        // The precision is stepped over, never applied: "%.2f" with "3.14159" gives all of
        // "3.14159".
        if (j < format.size() && format[j] == '.')
            for (++j; j < format.size() && format[j] >= '0' && format[j] <= '9';)
                ++j;
        while (j < format.size() && std::strchr("hlLqjzt", format[j]))
            ++j;
        // Not a conversion after all. Only the '%' is written and i stays on it, so the characters
        // j ran over are copied by the next rounds; no value is used up.
        if (j >= format.size() || !std::isalpha(static_cast<unsigned char>(format[j]))) {
            out += format[i];
            continue;
        }
        // A conversion beyond the values becomes an empty string but keeps its padding: "%4d"
        // without a value gives four blanks.
        std::string value = next < values.size() ? values[next] : std::string();
        ++next;
        // Width counts bytes, so a multi-byte character takes more than one column. A longer value
        // is never cut.
        if (value.size() < width)
            value = left ? value + std::string(width - value.size(), ' ') : std::string(width - value.size(), ' ') + value;
        out += value;
        // Leaves i on the conversion letter; the loop's own step moves past it.
        i = j;
    }
    return out;
}

// With "A", the format "%s: 50%% %s" gives "A: 50% %s": the first "%s" sets filled, and the second
// falls through to the plain copy.
std::string FillTextFormat(const std::string& format, const std::string& value)
{
    std::string out;
    bool filled = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !filled) {
                out += value;
                filled = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

void CreateFonts()
{
    // The face name comes from the settings, so this call may be the one that builds CGameState.
    const bren::CGdiFont font(6, 12, CGameState::GetInstance().fontFace.c_str(), 400, 1, 0, 0, 0);
    g_largeFont = bren::RegisterFont(font, "large", 256, 256);
}

// Null until CreateFonts has run.
bren::CGlyphCache* GetLargeFont() { return g_largeFont; }

void InitSound()
{
    // The device's registry keeps the only reference; its end stops and awaits the thread.
    bren::locked_ref_object<bren::CThread> thread(new bren::CSoundEventThread(INFINITE));
    thread[0]->Start();
    bren::CDSound8::GetInstance().AddThread(thread);
    CGameState& state = CGameState::GetInstance();
    // The volumes are already attenuations, converted from percentages when CGameState was built.
    g_soundManager = bren::ref_object<bren::CSoundManager>(
        new bren::CSoundManager(state.bgmVolume, state.voiceVolume, state.seVolume, 30, 0));
    g_soundManager->SetSeBank(bren::ref_object<bren::CSoundBank>(
        new bren::CSoundBank(std::string("se") + ".tbl", std::string(), false, true, false, 0x80000)));
    if (!state.captureSettings.empty())
        ValidateCaptureSound(*state.captureSettings);
}

// Needs InitSound to have run. Code that may run without sound asks GetSoundManagerIfAny, as
// CGameState::SetPlayerList does.
bren::CSoundManager& GetSoundManager() { return g_soundManager[0]; }
bren::CSoundManager* GetSoundManagerIfAny() { return g_soundManager.empty() ? nullptr : g_soundManager.operator->(); }
void ReleaseSoundManager() { g_soundManager.release(); }
void SetSeEnabled(bool on) { g_seEnabled = on; }
bool IsSeEnabled() { return g_seEnabled; }

namespace {
// Borrowed from the caller, who must set it back to null before the vector goes away.
std::vector<std::int32_t>* g_seRecorder = nullptr;
} // namespace

void SetSeRecorder(std::vector<std::int32_t>* ids) { g_seRecorder = ids; }

void PlaySe(std::int32_t id)
{
    // Checked before the switch and the manager, so ids are recorded even with sound effects off
    // and without InitSound.
    if (g_seRecorder != nullptr) {
        g_seRecorder->push_back(id);
        return;
    }
    if (g_seEnabled)
        GetSoundManager().PlaySe(static_cast<std::uint32_t>(id));
}

void InitInputDevices()
{
    // Defaults in binding order; the first six entries are the ones kMenuKeys covers. Only device
    // 0 gets them, the other three get 255 throughout.
    static const std::int32_t keys0[16] = {0x26, 0x28, 0x25, 0x27, 0x5A, 0x58, 0x43, 0x10,
                                           0x20, 0x41, 0x53, 0x56, 0x60, 0x61, 0x62, 0x63};
    std::int32_t pad0[16];
    std::int32_t none[16];
    for (int i = 0; i < 16; ++i) {
        pad0[i] = 10000 + i;
        none[i] = 255;
    }
    // A later start (a test, another installation) reads the files anew.
    g_inputDevices.clear();
    // Only the file name is formatted: a '%' in the installation folder stays text.
    for (int index = 0; index < 4; ++index) {
        std::string name = bren::GetModuleDirectory() + bren::FormatString("input%02d.ini", index);
        g_inputDevices.push_back(bren::ref_object<bren::CInputDevice>(
            new bren::CInputDevice(name, 10, index == 0 ? keys0 : none, index == 0 ? pad0 : none)));
    }
    // The first player's keys are the menus' keys: without them no menu can be left.
    bren::CInputDevice& first = g_inputDevices[0][0];
    // Without a key table every binding is replaced at once, so the check of single keys below is
    // not needed.
    if (first.GetMode() == -1) {
        first.UseDefaultBindings(0);
        bren::GetLogStream() << "input00.ini: no key table ([DeviceType]); the default keys are used" << std::endl;
        return;
    }
    constexpr std::uint32_t kMenuKeys = 0x3F; // the directions, A and B
    // Bindings outside the six menu keys may be defaulted silently: 0x50 masked with 0x3F leaves
    // 0x10, and only the name of binding 4 is logged. The loop's limit of 6 must match the bits of
    // the mask.
    if (const std::uint32_t defaulted = first.DefaultedBindings() & kMenuKeys) {
        std::string names;
        for (int i = 0; i < 6; ++i)
            if (defaulted & (1u << i))
                names += std::string(" ") + bren::CInputDevice::BindingName(i);
        bren::GetLogStream() << "input00.ini: no key for" << names << "; the default keys are used for them"
                             << std::endl;
    }
}

bren::CInputDevice& GetInputDevice(std::int32_t index)
{
    // Outside 0..3 the checked access of an empty handle applies.
    if (index < 0 || static_cast<std::size_t>(index) >= g_inputDevices.size())
        return bren::ref_object<bren::CInputDevice>()[0];
    return g_inputDevices[static_cast<std::size_t>(index)][0];
}

// Merges up to three sources into one command mask. The page keys reuse bits 0x4 and 0x8, so the
// caller cannot tell them from the bound commands with those bits.
std::uint32_t GetMenuInput(bren::CInputDevice& device, bool pageKeys, bool heldButtons)
{
    std::uint32_t mask = device.GetCommandBits(true, 10);
    if (pageKeys) {
        if (device.IsKeyTriggeredOrRepeated(0x21, 10))
            mask |= 0x4;
        if (device.IsKeyTriggeredOrRepeated(0x22, 10))
            mask |= 0x8;
    }
    // Takes the held state, so these two bits stay set for as long as the button is down.
    if (heldButtons)
        mask |= device.GetHeldPadButtons(10) & 0x600u;
    return mask;
}

void InitEffects()
{
    // Made before the table is opened: when the file is missing, GetEffectManager still has a
    // manager to return, just one without definitions.
    g_effectManager = bren::ref_object<bren::CEffectManager>(new bren::CEffectManager());
    const std::string name = "korvas2.mta";
    // The mount list hands out the stored bytes already decoded by their codec.
    // Registered before the load, so the table's columns can use them.
    RegisterGameEffectCommands(*g_effectManager->registry);
    bren::StreamRef stream = OpenResource(name);
    if (!stream) {
        // The game plays without effects rather than not at all.
        bren::GetLogStream() << "NotFound:" << name << "\nFailed Load:" << name << std::endl;
        return;
    }
    bren::MakeMemoryResident(stream);
    const bool delay = CGameState::GetInstance().textureDelayLoad;
    // The hook must cover the load and nothing else, hence the pop at the end. Delayed loading
    // differs from the normal value by bit 0x40 alone.
    bren::PushTextureHook(bren::ref_object<bren::CTextureHook>(new CTextureOption(delay ? 0xC2 : 0x82)));
    std::int64_t failedId = bren::kNoFailedRecord;
    // Start-up goes on with the definitions loaded so far, but says which record stopped it:
    // a damaged record of a modded table must not keep the game from starting.
    bool loaded = false;
    // A CException ends here, so the flags are reset and the hook is popped after a failed load
    // too.
    try {
        loaded = g_effectManager->LoadTable(*stream, &failedId);
    } catch (const bren::Common::CException& e) {
        bren::GetLogStream() << e.what() << std::endl;
    }
    if (!loaded) {
        // No record to blame, so the message carries no id.
        if (failedId == bren::kNoFailedRecord)
            bren::GetLogStream() << "Failed Load:" << name << std::endl;
        else
            bren::GetLogStream() << "Failed Load:" << name << " id:" << failedId << std::endl;
    }
    ResetTextureLoadedFlags(delay);
    bren::PopTextureHook();
    stream.release();
}

bren::CEffectManager& GetEffectManager() { return g_effectManager[0]; }
bren::CEffectManager* GetEffectManagerIfAny() { return g_effectManager.empty() ? nullptr : g_effectManager.operator->(); }
void ReleaseEffectManager() { g_effectManager.release(); }

void CollectUnusedTextures() { bren::CollectTextures(2); }

} // namespace thv
