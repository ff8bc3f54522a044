// libFuzzer harness: arbitrary bytes read as a behaviour file (".mta" with motion command
// columns), then every loaded track run once in each pass on a target that answers nothing.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "framework/core/exception.h"
#include "framework/io/stream.h"
#include "fuzz/fuzz_support.h"
#include "game/world/motion/behavior_file.h"

namespace {

class CQuietTarget : public thv::CInputInterface {
public:
    std::int32_t motion = 0;
    std::uint16_t frame = 0;
    std::int32_t GetMotionIndex() override { return motion; }
    std::uint16_t GetMotionFrame() override { return frame; }
    const bren::CAnimationEntry* GetMotionName() override { return nullptr; }
    std::int32_t ApplyRethink() override { return 0; }
    std::int32_t AcceptFirst(std::uint8_t flags, thv::CBehaviorAction& key) override { return key.Execute(flags, *this); }
    std::int32_t AcceptSecond(std::uint8_t flags, thv::CBehaviorAction& key) override { return key.Idle(flags, *this); }
    void RestartMotionTracks() override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Record failures are logged; keep the log out of the build tree.
    fuzzsupport::UseTemporaryInstallRoot("behavior");
    thv::RegisterBehaviorCommands();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    bren::CMemoryStream s(data, static_cast<DWORD>(size), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
    thv::BehaviorSetRef set;
    try {
        set = thv::LoadBehaviorSet(s, "fuzz.mta");
    } catch (const bren::Common::CException&) {
        return 0;
    }
    CQuietTarget target;
    for (std::size_t m = 0; m < set->motions.size(); ++m) {
        target.motion = std::int32_t(m);
        for (std::uint16_t frame : {0, 1, 10}) {
            target.frame = frame;
            set->Run(target);
        }
        set->ResetMotion(target.motion, target);
    }
    return 0;
}
