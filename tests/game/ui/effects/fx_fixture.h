#pragma once
// The screen effects on a started device: the recording backend (transcripts, scripted failures,
// caps) or the OpenGL one (pixels), the framework's state blocks registered, the game state read
// from the test's setting.ini, and the effect holders emptied again before the device goes.
#include <gtest/gtest.h>

#include <string>

#include "framework/gfx/render_target.h"
#include "framework/gfx/state_block.h"
#include "game/app/game_state.h"
#include "game/ui/effects/bloom_filter.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/effects/screen_effect_blocks.h"
#include "game/ui/effects/screen_effects.h"
#include "tests/framework/gfx/gfx_fixture.h"

namespace fxtest {

class FxTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        thv::CGameState::DiscardInstance();
        bren::CD3D8::Extensions().makeStateBlocks = bren::MakeFrameworkStateBlocks;
        // The shared render-to-surface helpers belong to the device they were made on.
        bren::CD3D8::Extensions().clearRenderToSurfaceCache = bren::ClearRenderToSurfaceCache;
    }
    void TearDown() override
    {
        thv::ReleaseScreenEffects();
        thv::ReleaseBloomFilter();
        thv::ReleaseScreenCapture();
        GfxTest::TearDown();
        // As before the first device: the blocks never recorded, the holders made disabled.
        thv::ForgetScreenEffectBlocks();
        thv::CreateScreenEffects(false);
        thv::CreateBloomFilter(false);
        thv::CGameState::DiscardInstance();
    }

    // The recording device with these [CurrentSetting] lines (the effect switches among them).
    bool StartRecording(const std::string& current = std::string(), UINT width = 640, UINT height = 480)
    {
        return Start("[CurrentSetting]\nScreenWidth=" + std::to_string(width) + "\nScreenHeight=" +
                     std::to_string(height) + "\nBitDepth=32\nWindowed=1\n" + current +
                     "[DepthStencilFormat]\nFormat00=D3DFMT_D24S8\n");
    }

    thv::CGameState& State() { return thv::CGameState::GetInstance(); }
};

} // namespace fxtest
