/*
 * Checks which class of sound LoadSound picks for a file name, an intro flag and a size limit. The
 * tests put wave files in place through the fixture, load one, and read the dynamic type of the
 * result. The log is searched as well, because a refused or missing file must give a null sound
 * without an error being written.
 */
#include <gtest/gtest.h>

#include "framework/sound/static_sound.h"
#include "framework/sound/stream_sound.h"
#include "tests/framework/sound/sound_fixture.h"

using namespace bren;
using namespace soundtest;

namespace {

class LoadSoundTest : public SoundTest {};

enum class Kind { Null, Static, Stream };

// The null class is tested last and by expectation, so a sound outside the three classes fails the
// test instead of passing as Null.
Kind KindOf(locked_ref_object<CSound8>& sound)
{
    CSound8* s = sound.get();
    if (dynamic_cast<CStreamSound8*>(s))
        return Kind::Stream;
    if (dynamic_cast<CStaticSound8*>(s))
        return Kind::Static;
    EXPECT_NE(dynamic_cast<CNullSound8*>(s), nullptr);
    return Kind::Null;
}

Bytes Wave8(std::size_t bytes) { return Riff({{"fmt ", FmtBody(1, 11025, 8)}, {"data", Bytes(bytes, 0x90)}}); }

TEST_F(LoadSoundTest, ChoosesByKindSizeAndIntro)
{
    // With the limit at 524288, 524287 bytes stay static and 524288 stream. The 100 bytes of
    // short.wav stream only when the intro is asked for.
    Put("below.wav", Wave8(524287));
    Put("at.wav", Wave8(524288));
    Put("short.wav", Wave8(100));
    Put("_short.wav", Wave8(100));
    Put("text.wav", Bytes(100, 'x'));
    const struct {
        const char* name;
        bool intro;
        Kind kind;
    } cases[] = {
        {"below.wav", true, Kind::Static},  {"at.wav", true, Kind::Stream},   {"short.wav", true, Kind::Stream},
        {"short.wav", false, Kind::Static}, {"text.wav", true, Kind::Null},   {"missing.wav", true, Kind::Null},
    };
    for (const auto& c : cases) {
        locked_ref_object<CSound8> sound = CDSound8::GetInstance().LoadSound(c.name, c.intro, 524288);
        ASSERT_NE(sound.get(), nullptr);
        EXPECT_EQ(KindOf(sound), c.kind) << c.name << " intro " << c.intro;
    }
    EXPECT_EQ(Log().find("Failed LoadSound:"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("CatchHandler"), std::string::npos) << Log();
}

TEST_F(LoadSoundTest, BeforeStartUpEverySoundIsNull)
{
    Put("short.wav", Wave8(100));
    CDSound8::GetInstance().Terminate();
    locked_ref_object<CSound8> sound = CDSound8::GetInstance().LoadSound("short.wav", false, 524288);
    EXPECT_EQ(KindOf(sound), Kind::Null);
    sound[0]->Play();
    EXPECT_FALSE(sound[0]->IsPlaying());
    EXPECT_EQ(Log().find("LoadSound"), std::string::npos);
}

} // namespace
