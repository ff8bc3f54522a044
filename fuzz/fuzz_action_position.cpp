// libFuzzer harness: arbitrary bytes as the text of an action position (definition attributes
// and script arguments carry it), with the first byte choosing the anchor and the drop to the
// ground; the position is resolved as a point and a matrix, captured, and its variable is
// answered with the text itself, which is no position value unless it is long enough.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "game/world/action/action_position.h"
#include "game/world/combat/world_object.h"

namespace {

class Owner final : public thv::CWorldObject {
public:
    void Step() override {}
    bool ProbeGround(thv::CMotionState& probe) override
    {
        probe.groundPoint = probe.position;
        probe.groundPoint.y = 0.0f;
        return probe.position.y > 0.0f;
    }
};

class TextVariables final : public thv::CPositionContext {
public:
    explicit TextVariables(const std::string& text) : text_(text) {}
    bool GetVariable(const std::string& name, bren::CTypedValue& out) override
    {
        if (name.size() % 3 == 0)
            return false;
        if (name.size() % 3 == 1)
            out.SetString(text_);
        else
            out.SetFloat(1.0f);
        return true;
    }

private:
    std::string text_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::UseTemporaryInstallRoot("action_position");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::int32_t anchor = static_cast<std::int32_t>(data[0] % 8) - 5;
    const bool land = (data[0] & 0x80) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    static Owner* owner = [] {
        auto* o = new Owner();
        o->SetRadius(0.5f);
        o->Place(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 0, 0));
        return o;
    }();
    TextVariables variables(text);
    thv::CActionPosition position(anchor, text, land);
    thv::CActionPosition copy = position;
    position.Capture(*owner);
    position.Resolve(*owner, &variables);
    position.ResolveMatrix(*owner, &variables);
    copy.ResolveMatrix(*owner, nullptr);
    copy.Resolve(*owner, &variables);
    return 0;
}
