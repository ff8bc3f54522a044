#pragma once
// A recording device started with the framework's state blocks and the sprite system, and
// helpers that read the sprites waiting in a batch and the draw calls of a flush.
#include <string>
#include <vector>

#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/render_mode.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "tests/framework/gfx/gfx_fixture.h"

namespace gfxtest {

class SpriteTest : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        auto& ext = bren::CD3D8::Extensions();
        ext.makeStateBlocks = bren::MakeFrameworkStateBlocks;
        ext.initSpriteSystem = bren::InitSpriteSystem;
        ext.clearFonts = bren::ClearFonts;
        ASSERT_TRUE(StartDevice()) << Log();
        bren::detail::ForgetTextFormatAlpha();
    }
    void TearDown() override
    {
        if (bren::BeginSpriteQueue(0) == 0)
            bren::EndSpriteQueue();
        bren::ClearQueuedSprites();
        bren::ClearFonts();
        bren::GetScreenScale() = bren::ScreenScale{};
        bren::CollectTextures(1);
        GfxTest::TearDown();
        bren::detail::ForgetTextFormatAlpha();
    }

    // The recording device; pixel tests start the OpenGL one instead.
    virtual bool StartDevice() { return Start(); }

    static std::vector<bren::CSprite2D>& Batch(int key) { return bren::GetSpriteBatch(key)->sprites; }

    // The transcript lines from `from` on that start with one of the prefixes.
    std::vector<std::string> Calls(std::size_t from, std::initializer_list<const char*> prefixes)
    {
        std::vector<std::string> out;
        const auto& t = Script().transcript;
        for (std::size_t i = from; i < t.size(); ++i)
            for (const char* p : prefixes)
                if (t[i].rfind(p, 0) == 0)
                    out.push_back(t[i]);
        return out;
    }
    std::string ModeCall(int mode)
    {
        return "ApplyStateBlock(" + std::to_string(*bren::RenderModeTable()[std::size_t(mode)]->GetHandle()) + ")";
    }
};

} // namespace gfxtest
