#pragma once
// The recording device for combat tests that load textures or read the log: started in a
// temporary installation that holds the log file.
#include "framework/gfx/d3d8_device.h"
#include "tests/framework/gfx/gfx_fixture.h"

namespace combattest {

class RecordingDevice : public gfxtest::GfxTest {
public:
    void TestBody() override {}
    bool Up()
    {
        SetUp();
        bren::SetMessageBoxHook(gfxtest::QuietBox);
        return Start();
    }
    void Down() { TearDown(); }
    std::string Text() { return Log(); }
};

} // namespace combattest
