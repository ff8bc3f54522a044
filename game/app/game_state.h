#pragma once
// The process-wide settings and state: what "setting.ini" says (volumes as attenuations,
// display and screen-effect switches, view range, font, the combo key), the capture and
// network configurations, and the player list that is current.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "game/online/network_config.h"
#include "game/player/player_list.h"
#include "game/ui/capture/capture_settings.h"
#include "game/ui/effects/screen_effects.h"

namespace bren {
class CIni;
}

namespace thv {

class CGameState {
public:
    // Built on first use from "setting.ini" in the installation folder; throws
    // "Failed CIni::Load(setting.ini)" when it cannot be read.
    static CGameState& GetInstance();
    // The instance, built on first use as GetInstance builds it; null when "setting.ini" cannot
    // be read (a tool or a test without the settings).
    static CGameState* Find();
    // Forgets the built instance (tests, repeated runs in one process).
    static void DiscardInstance();
    // The built instance, or null before the first GetInstance; never builds one.
    static CGameState* GetInstanceIfAny();

    // Reads the settings from a loaded settings file (the network configuration from the
    // "network.ini" beside the executable).
    explicit CGameState(const bren::CIni& ini);

    // Makes the "system" pseudo-user's list current (once; again only after another list).
    void LoadSystemState();
    // Makes the list current and applies its volumes; failures are reported, never thrown.
    void SetPlayerList(const bren::ref_object<CPlayerList>& list);

    std::string fontFace;
    std::int32_t bgmVolume = 0;
    std::int32_t voiceVolume = 0;
    std::int32_t seVolume = 0;
    bool compressedTexture = false;
    bool textureDelayLoad = false;
    float viewRange = 1.0f;
    bool bloom = true;
    bool blur = true;
    bool smash = true;
    bool envEffect = true;
    bool visualAF = true;
    bool fog = true;
    bren::ref_object<CCaptureSettings> captureSettings;
    bren::ref_object<CNetworkConfig> networkConfig;
    std::int32_t rgComboKey = 0x73;
    bren::ref_object<CPlayerList> currentPlayers;

    // Tree rendering as last applied (the renderer's switch until it exists).
    bool treeRendering = true;
};

} // namespace thv
