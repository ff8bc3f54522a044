/*
 * Registers the state blocks of the effects that are switched on, then tests each such effect
 * against the device and clears the setting of one that fails. The answers sit in one static set
 * that SetUpScreenEffects empties first, so the order there is fixed: forget, register, check. The
 * checks create temporary blocks and ask whether they are valid, which works because a block's
 * handle and validated flag belong to its class and not to the instance.
 */
#include "game/ui/effects/screen_effect_setup.h"

#include <optional>

#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/render_target.h"
#include "framework/gfx/tml.h"
#include "game/app/game_state.h"
#include "game/ui/effects/screen_effect_blocks.h"
#include "game/ui/effects/screen_effects.h"

namespace thv {

namespace {

// An empty optional means not asked yet, which is different from a remembered false.
struct DeviceChecks {
    std::optional<bool> bloom, blur, smash;
};

DeviceChecks& Checks()
{
    static DeviceChecks checks;
    return checks;
}

// "bloom" in texture descriptions: the current Bloom switch.
class CBloomCondition final : public bren::CTmlCondition {
public:
    // Reads the setting at each evaluation, so it also sees a Bloom that the start-up check has
    // switched off.
    bool Evaluate(bren::CTml&) override { return CGameState::GetInstance().bloom; }
};

// No pointer to the new instance is kept here, since later temporaries of the same class reach its
// recording through the static handle.
template <class Block>
void RegisterBlock()
{
    bren::CD3D8::GetInstance().RegisterManagedObject(bren::ref_object<bren::CD3DResource>(
        new bren::CStateBlockResource(bren::ref_object<bren::CStateBlock>(new Block()))));
}

// A probe target of size x size without a depth buffer.
bool ProbeTarget(UINT size, D3DFORMAT format)
{
    // The probe is a temporary destroyed at the end of the statement; only the answer survives.
    return bren::CRenderTargetTexture(size, size, format, D3DFORMAT(0)).IsValid();
}

D3DFORMAT BackBufferFormat() { return bren::CD3D8::GetInstance().builder->presentParameters.BackBufferFormat; }

// The fold stops at the first block that is not valid, so the order of the arguments is the order
// of testing.
template <class... Blocks>
bool AllValid()
{
    return (Blocks().IsValid() && ...);
}

// Worked out on the first call; an exception is logged and fails the check.
template <class Check>
bool Remember(std::optional<bool>& answer, bool setting, Check check)
{
    if (answer)
        return *answer;
    // An off setting is remembered as false too, so switching it on later changes nothing until
    // SetUpScreenEffects clears the answers.
    if (!setting)
        return *(answer = false);
    try {
        answer = check();
    } catch (...) {
        bren::LogCaughtException();
        answer = false;
    }
    return *answer;
}

} // namespace

bool IsBloomSupported()
{
    // Bloom is probed in X8R8G8B8, the format CScreenEffects gives the scene target, while Blur
    // and Smash are probed in the back buffer's format.
    return Remember(Checks().bloom, CGameState::GetInstance().bloom, [] {
        return ProbeTarget(128, D3DFMT_X8R8G8B8) && AllValid<CBloomBrightBlock, CBloomAddBlock, CBloomCopyBlock>();
    });
}

bool IsBlurSupported()
{
    return Remember(Checks().blur, CGameState::GetInstance().blur, [] {
        return ProbeTarget(128, BackBufferFormat()) && AllValid<CCopyBlock, CBlurOverlayBlock>();
    });
}

bool IsSmashSupported()
{
    // The light block is left out: without it the shards fall unlit.
    return Remember(Checks().smash, CGameState::GetInstance().smash, [] {
        return ProbeTarget(256, BackBufferFormat()) &&
               AllValid<CSmashBaseBlock, CSmashShardBlock, CSmashRayBlock, CSmashFlashBlock>();
    });
}

void SetUpScreenEffects()
{
    // Everything remembered belongs to the previous device, so it must go before any block is
    // registered or any check runs.
    Checks() = DeviceChecks{};
    ForgetSceneTargetChecks();
    ForgetScreenEffectBlocks();
    CGameState& state = CGameState::GetInstance();
    std::ostream& log = bren::GetLogStream();
    log << "ScreenEffect State {\n";
    // Both effects check or use the plain copy, so it is registered once if either is on.
    if (state.bloom || state.blur)
        RegisterBlock<CCopyBlock>();
    if (state.bloom) {
        RegisterBlock<CBloomBrightBlock>();
        RegisterBlock<CBloomAddBlock>();
        RegisterBlock<CBloomCopyBlock>();
    }
    if (state.blur)
        RegisterBlock<CBlurOverlayBlock>();
    if (state.smash) {
        RegisterBlock<CSmashBaseBlock>();
        RegisterBlock<CSmashShardBlock>();
        RegisterBlock<CSmashLightBlock>();
        RegisterBlock<CSmashRayBlock>();
        RegisterBlock<CSmashFlashBlock>();
    }
    struct Effect {
        const char* name;
        bool* on;
        bool (*supported)();
    };
    for (const Effect& e : {Effect{"Blur", &state.blur, &IsBlurSupported}, Effect{"Bloom", &state.bloom, &IsBloomSupported},
                            Effect{"Smash", &state.smash, &IsSmashSupported}}) {
        const char* status = "off";
        // For example, with Bloom on and one of its blocks rejected, the line reads
        // "Bloom:invalid" and state.bloom becomes false, after which IsSceneTargetSupported
        // answers false without a probe.
        if (*e.on) {
            status = "ok";
            if (!e.supported()) {
                *e.on = false;
                status = "invalid";
            }
        }
        log << "\t" << e.name << ":" << status << "\n";
    }
    log << "}" << std::endl;
    bren::RegisterTmlCondition("bloom", new CBloomCondition());
}

} // namespace thv
