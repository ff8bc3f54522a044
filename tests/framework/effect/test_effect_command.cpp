/*
 * Checks how effect commands are created from the columns of the effect table and how they act on
 * an effect frame by frame. Two small probe commands are registered as prototypes. CreateFrom
 * turns the bytes of a column into a command, and the tests then set the effect's frame, call
 * Execute and look at its velocity. A keyed command acts at its key frames alone, while a track
 * command acts over the whole span between its first and last key. A prototype must be registered
 * before a column with its name can give a command.
 */
#include "framework/effect/effect_command.h"

#include <gtest/gtest.h>

#include "framework/effect/effect.h"
#include "tests/framework/effect/effect_test_support.h"

namespace {

using namespace bren;
using effecttest::Bytes;

// A vector command of the world/local pair: records the values it applies.
class VelocityCommand : public keyed_command<VelocityCommand, CKeyVec3> {
public:
    // The tag marks which prototype a created command came from; the letter carries the world or
    // local choice of the pair.
    explicit VelocityCommand(char letter_, int tag_ = 0) : letter(letter_), tag(tag_) {}
    void Apply(CEffect& effect, const CKeyVec3& value) override { effect.velocity = value.value; }
    char letter;
    int tag;
};

// Adds instead of assigning, so a test has to reset the velocity before each Execute to see the
// track's value for that frame alone.
class AddVelocityCommand : public track_command<AddVelocityCommand, CKeyVec3, D3DXVECTOR3> {
public:
    void Apply(CEffect& effect, const D3DXVECTOR3& value) override { effect.velocity += value; }
};

// A record of the given length, as the effect table gives it.
CMtaRow Record(std::uint16_t length)
{
    CMtaRow r;
    r.id = 1;
    r.name = "spark";
    r.length = length;
    return r;
}

// Builds a command in two passes over one stream: the first takes the row name for the registry
// lookup, the second starts again at byte 0 because the key table reads the name itself. Without
// the Seek the name bytes would be missing from the row. The temporary record ends with this call,
// yet callers go on using the command.
EffectCommandRef CreateFrom(const CEffectCommandRegistry& registry, const Bytes& column, std::uint16_t length = 30)
{
    auto s = mtatest::MemoryStream(column);
    std::string name;
    s->ReadString16(name, 255);
    s->Seek(0, STREAM_SEEK_BEGIN);
    return registry.Create(Record(length), *s, 0, name);
}

TEST(EffectCommandRegistry, RefusesNullAndSecondPrototypes)
{
    CEffectCommandRegistry registry;
    // The built-in commands.
    EXPECT_EQ(registry.GetCount(), 44u);
    // The list holds 44 names and matches the count above, so a new built-in command has to be
    // added in both places.
    for (const char* name : {"TypeInfo", "Clippable", "AddEffect", "AddChild", "SetTime", "Wait", "RandWait", "SetDiffuse",
                             "SetAlphaV", "SetRenderer", "SetRenderingOrder", "SetVertexShader", "SetAnimationNo",
                             "UVAnimation", "Smash", "Move",
                             "SetVelocity", "SetVelocityL", "AddVelocity", "AddVelocityL", "ScaleVelocity",
                             "RandScaleVelocity", "RandVelocity", "RandVelocityL", "AddMoveTo", "Translation",
                             "AddRandVelocity", "Pose", "SetAngle", "RandAngle", "SetAxis", "SetAxisL", "RandAxis",
                             "SetScale", "RandScale", "RandPose", "SetAxisFromX", "SetAxisFromY", "SetAxisFromZ", "PolyMove",
                             "PolyPose", "PolyAddVelocity", "exParticle",
                             "exFixY"})
        EXPECT_TRUE(registry.IsRegistered(name)) << name;
    // Built-in names count as taken, just like names registered later.
    EXPECT_FALSE(registry.Register("SetTime", EffectCommandRef(new VelocityCommand(kWorldFrame, 3))));
    // A refused null prototype must not reserve the name; the valid registration two lines on
    // depends on it still being free.
    EXPECT_FALSE(registry.Register("ProbeVelocity", EffectCommandRef()));
    EXPECT_FALSE(registry.IsRegistered("ProbeVelocity"));
    EXPECT_TRUE(registry.Register("ProbeVelocity", EffectCommandRef(new VelocityCommand(kWorldFrame, 1))));
    EXPECT_FALSE(registry.Register("ProbeVelocity", EffectCommandRef(new VelocityCommand(kWorldFrame, 2))));

    auto command = CreateFrom(registry, effecttest::Vec3Row("ProbeVelocity", {{10, {1, 0, -2.5f}}}));
    auto* v = dynamic_cast<VelocityCommand*>(command.get());
    ASSERT_NE(v, nullptr);
    // Tag 1 rather than 2 shows that the refused second registration left the first prototype in
    // place, and that its constructor arguments reach the created command.
    EXPECT_EQ(v->tag, 1);
    EXPECT_EQ(v->GetKeyTable().GetName(), "ProbeVelocity");
    EXPECT_EQ(v->GetKeyTable().Find(10)->value, D3DXVECTOR3(1, 0, -2.5f));
}

TEST(EffectCommandRegistry, UnknownNamesGiveNoCommandAndNamesAreExact)
{
    CEffectCommandRegistry registry;
    registry.Register("ProbeVelocity", EffectCommandRef(new VelocityCommand(kWorldFrame)));
    // An unmatched name gives an empty reference and no exception. Neither a difference in case
    // nor a registered name that is just a prefix of the column's name counts as a match.
    EXPECT_FALSE(CreateFrom(registry, effecttest::Vec3Row("probevelocity", {{1, {1, 1, 1}}})));
    EXPECT_FALSE(CreateFrom(registry, effecttest::Vec3Row("ProbeVelocityX", {{1, {1, 1, 1}}})));
}

TEST(EffectCommandRegistry, PairsKeepTheirFrameLetter)
{
    EXPECT_EQ(FrameLetterOf("ProbeVelocity"), 'W');
    EXPECT_EQ(FrameLetterOf("ProbeVelocityL"), 'L');
    // The empty name has no last character to look at and must still come out as the world letter.
    EXPECT_EQ(FrameLetterOf(""), 'W');
    CEffectCommandRegistry registry;
    for (const char* name : {"ProbeVelocity", "ProbeVelocityL"})
        registry.Register(name, EffectCommandRef(new VelocityCommand(FrameLetterOf(name))));
    for (const char* name : {"ProbeVelocity", "ProbeVelocityL"}) {
        auto command = CreateFrom(registry, effecttest::Vec3Row(name, {{0, {0, 0, 1}}}));
        ASSERT_TRUE(command) << name;
        EXPECT_EQ(static_cast<VelocityCommand&>(*command).letter, FrameLetterOf(name)) << name;
    }
}

TEST(EffectCommandRegistry, ABrokenColumnThrowsTheRowMessage)
{
    CEffectCommandRegistry registry;
    registry.Register("ProbeVelocity", EffectCommandRef(new VelocityCommand(kWorldFrame)));
    const Bytes row = effecttest::Vec3Row("ProbeVelocity", {{1, {1, 1, 1}}});
    try {
        // The name takes 16 bytes (2 for the length, 13 letters, a zero), the type descriptor 5
        // and the key count 2, so the frame number starts at byte 23. Keeping 24 bytes leaves half
        // of it. The message begins with a blank because no expected name stands before the step.
        CreateFrom(registry, Bytes(row.begin(), row.begin() + 24));
        FAIL() << "no exception";
    } catch (const Common::CException& e) {
        EXPECT_EQ(effecttest::ErrorOf(e), " Read FrameNo");
    }
}

TEST(EffectCommand, TheBaseInterface)
{
    // VelocityCommand overrides nothing but Apply, so these results are the defaults it inherits.
    // Clone throws by default.
    VelocityCommand c(kWorldFrame);
    try {
        c.Clone();
        FAIL() << "no exception";
    } catch (const Common::CException& e) {
        EXPECT_EQ(effecttest::ErrorOf(e), "Invalid Call");
        EXPECT_NE(std::string(e.what()).find("file:na-0"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(c.IsShared());
    CEffectDefinition d;
    EXPECT_TRUE(c.Attach(d));
}

TEST(EffectCommand, KeyedCommandsActAtExactlyTheirFrames)
{
    CEffectCommandRegistry registry;
    registry.Register("ProbeVelocity", EffectCommandRef(new VelocityCommand(kWorldFrame)));
    auto command = CreateFrom(registry, effecttest::Vec3Row("ProbeVelocity", {{3, {1, 2, 3}}, {7, {4, 5, 6}}}));
    CEffect effect;
    for (std::uint16_t f = 0; f < 10; ++f) {
        EXPECT_EQ(command->HasKeyAt(f), f == 3 || f == 7) << f;
        // Cleared in each round, so a value left from frame 3 cannot pass for an action at frame
        // 4.
        effect.velocity = D3DXVECTOR3(0, 0, 0);
        effect.frame = f;
        command->Execute(effect);
        const D3DXVECTOR3 expected = f == 3 ? D3DXVECTOR3(1, 2, 3) : f == 7 ? D3DXVECTOR3(4, 5, 6) : D3DXVECTOR3(0, 0, 0);
        EXPECT_EQ(effect.velocity, expected) << f;
    }
}

TEST(EffectCommand, TrackCommandsActFromFirstToLastKey)
{
    CEffectCommandRegistry registry;
    registry.Register("ProbeAdd", EffectCommandRef(new AddVelocityCommand()));
    auto command = CreateFrom(registry, effecttest::Vec3Row("ProbeAdd", {{2, {0, 0, 0}}, {4, {2, 4, 8}}}), 6);
    auto& track = static_cast<AddVelocityCommand&>(*command).GetTrack();
    EXPECT_EQ(track.GetName(), "ProbeAdd");
    EXPECT_EQ(track.GetFrameCount(), 6u);
    CEffect effect;
    for (std::uint16_t f = 0; f < 6; ++f) {
        EXPECT_EQ(command->HasKeyAt(f), f >= 2 && f <= 4) << f;
        effect.velocity = D3DXVECTOR3(0, 0, 0);
        effect.frame = f;
        command->Execute(effect);
        // Frame 3 lies halfway between the keys: (0,0,0) + 0.5 * (2,4,8) = (1,2,4). Frame 2 adds a
        // zero vector, so there only HasKeyAt tells an active frame from an idle one.
        const D3DXVECTOR3 expected = f == 3 ? D3DXVECTOR3(1, 2, 4) : f == 4 ? D3DXVECTOR3(2, 4, 8) : D3DXVECTOR3(0, 0, 0);
        EXPECT_EQ(effect.velocity, expected) << f;
    }
}

TEST(EffectCommand, TrackKeysBeyondTheRecordAreDroppedAndLogged)
{
    mtatest::LogCapture log;
    CEffectCommandRegistry registry;
    registry.Register("ProbeAdd", EffectCommandRef(new AddVelocityCommand()));
    // A record of length 5 has frames 0 to 4, so key 60000 is dropped. With one key left, the
    // track's first and last key are both frame 1 and it acts there alone.
    auto command = CreateFrom(registry, effecttest::Vec3Row("ProbeAdd", {{1, {1, 1, 1}}, {60000, {9, 9, 9}}}), 5);
    for (std::uint16_t f = 0; f < 5; ++f)
        EXPECT_EQ(command->HasKeyAt(f), f == 1) << f;
    EXPECT_FALSE(command->HasKeyAt(60000));
    EXPECT_EQ(log.Text(), "ProbeAdd: 1 key(s) at or beyond frame count 5 dropped\n");
}

} // namespace
