/*
 * Owns the one settings object and switches the current player list. Find builds the object on
 * first use and keeps it in a function-local slot; GetInstance goes through Find and turns a null
 * into an exception. The constructor clamps and converts what the settings file says.
 * SetPlayerList then applies either the first player's own options or those file settings to the
 * sound manager.
 */
#include "game/app/game_state.h"

#include <memory>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "framework/io/ini.h"
#include "framework/sound/sound_manager.h"
#include "game/app/game_data.h"

namespace thv {

namespace {

const char kSection[] = "CurrentSetting";

// Clamps before converting: 250 counts as 100, -20 as 0, and 70 becomes the gain 0.7 that
// GainToVolume turns into an attenuation.
std::int32_t ReadVolume(const bren::CIni& ini, const char* key)
{
    std::int32_t percent = 100;
    ini.GetInt(kSection, key, percent);
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    return bren::GainToVolume(static_cast<float>(percent) * 0.01f);
}

bool ReadSwitch(const bren::CIni& ini, const char* key, bool fallback)
{
    bool value = fallback;
    // Sets the fallback again, so nothing a failed read left in value can come through.
    if (!ini.GetBool(kSection, key, value))
        value = fallback;
    return value;
}

std::unique_ptr<CGameState>& Instance()
{
    static std::unique_ptr<CGameState> state;
    return state;
}

} // namespace

CGameState& CGameState::GetInstance()
{
    if (CGameState* state = Find())
        return *state;
    throw bren::Common::CException("Failed CIni::Load(setting.ini)");
}

// A failed load stores nothing, so the next call tries the file again.
CGameState* CGameState::Find()
{
    std::unique_ptr<CGameState>& state = Instance();
    if (!state) {
        bren::CScopedDirectory scope(bren::GetModuleDirectory());
        bren::CIni ini(scope.MakePath("setting.ini"));
        if (!ini.Load())
            return nullptr;
        // The slot is filled only after the constructor returns. Code run by the constructor must
        // not call Find or GetInstance, which would start building another instance.
        state.reset(new CGameState(ini));
    }
    return state.get();
}

// References from GetInstance end here; the next Find reads the file anew.
void CGameState::DiscardInstance() { Instance().reset(); }

CGameState* CGameState::GetInstanceIfAny() { return Instance().get(); }

CGameState::CGameState(const bren::CIni& ini)
{
    ini.GetString(kSection, "Font", fontFace, "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E");
    bgmVolume = ReadVolume(ini, "BgmVolume");
    voiceVolume = ReadVolume(ini, "VoiceVolume");
    seVolume = ReadVolume(ini, "SeVolume");
    std::int32_t range = 100;
    ini.GetInt(kSection, "ViewRange", range);
    range = range < 0 ? 0 : range > 100 ? 100 : range;
    float f = static_cast<float>(range) * 0.01f;
    f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    // Maps 0..100 percent to 0.5..1.0, so a setting of 50 gives 0.75 and even 0 keeps half the
    // range.
    viewRange = (f + 1.0f) * 0.5f;
    bloom = ReadSwitch(ini, "Bloom", true);
    blur = ReadSwitch(ini, "Blur", true);
    smash = ReadSwitch(ini, "Smash", true);
    envEffect = ReadSwitch(ini, "EnvEffect", true);
    visualAF = ReadSwitch(ini, "VisualAF", true);
    fog = ReadSwitch(ini, "Fog", true);
    compressedTexture = ReadSwitch(ini, "CompressedTexture", false);
    textureDelayLoad = ReadSwitch(ini, "TextureDelayLoad", false);
    captureSettings = bren::ref_object<CCaptureSettings>(new CCaptureSettings());
    LoadCaptureSettings(*captureSettings, ini);
    networkConfig = bren::ref_object<CNetworkConfig>(new CNetworkConfig());
    networkConfig->Load();
    rgComboKey = -1;
    std::string combo;
    ini.GetString(kSection, "RGComboKey", combo, bren::FormatString("VK_F%d", 4));
    // The name must match exactly, including case: "VK_F5" gives 0x6F + 5 = 0x74. Anything else
    // leaves -1, which the range check below turns into 0x73, the F4 key.
    for (int n = 1; n <= 8; ++n)
        if (combo == bren::FormatString("VK_F%d", n)) {
            rgComboKey = 0x6F + n;
            break;
        }
    if (rgComboKey < 0x70 || rgComboKey > 0x77)
        rgComboKey = 0x73;
}

// The first player's name tells whether the list is already current. When loading fails, the
// exception leaves the previous list in place.
void CGameState::LoadSystemState()
{
    if (!currentPlayers.empty() && currentPlayers->Count() > 0 && currentPlayers->GetAt(0)->GetName() == "system")
        return;
    bren::ref_object<CPlayerList> list(new CPlayerList());
    if (!list->LoadUser(std::string("system") + ".sav"))
        throw bren::Common::CException(std::string("Failed CGameState::Load:") + "system");
    list->GetAt(0)->SelectHero(-1);
    SetPlayerList(list);
}

void CGameState::SetPlayerList(const bren::ref_object<CPlayerList>& list)
{
    try {
        try {
            // Assigned before the collection, so textures that only the old list kept alive can
            // go. It also means the new list stays current if a later step fails.
            currentPlayers = list;
            CollectUnusedTextures();
            CSoundManagerAccess sound = GetSoundManagerIfAny();
            // A null list, an empty one and the "system" user all take the settings file's
            // volumes.
            if (!list.empty() && list->Count() > 0 && list->GetAt(0)->GetName() != "system") {
                COptionSettings& options = list->GetAt(0)->GetOptionSettings(0);
                if (sound) {
                    sound->SetBgmVolume(options.bgmVolume);
                    sound->SetSeVolume(options.seVolume);
                    sound->SetVoiceVolume(options.voiceVolume);
                }
                // Set even without a sound manager; only the volumes depend on one.
                treeRendering = options.treeRendering;
            } else {
                if (sound) {
                    sound->SetBgmVolume(bgmVolume);
                    sound->SetSeVolume(seVolume);
                    sound->SetVoiceVolume(voiceVolume);
                }
                treeRendering = true;
            }
            if (sound)
                sound->ClearStoppedBgm();
        } catch (...) {
            bren::ReportCaughtException();
        }
    } catch (...) {
        // Reached when reporting the first exception throws itself; nothing leaves this method.
        bren::ReportError(bren::GetErrorText(0), "unknown CatchHandler");
    }
}

} // namespace thv
