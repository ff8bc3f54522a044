/*
 * Checks how the lines of setting.ini become the fields of a CGameState, and how that state then
 * sets the sound volumes and the current player list. Most tests write an ini text, read it
 * through bren::CIni and compare fields of a separate state; those that need the shared instance
 * discard it first, so that it is built anew. The volume fields no longer hold percents but
 * attenuations from 0 down to -10000. The last tests add save files, whose options take the place
 * of the settings.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/io/ini.h"
#include "framework/sound/sound_manager.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "tests/game/app/boot_fixture.h"

namespace {

using boottest::BootTest;

class GameStateTest : public BootTest {
protected:
    // Callers pass bare Key=value lines, as the section header is added here. The file name is
    // fixed, so a further call replaces the earlier text.
    thv::CGameState Read(const std::string& lines)
    {
        Write("setting.ini", "[CurrentSetting]\n" + lines);
        bren::CIni ini(Path("setting.ini").string());
        EXPECT_TRUE(ini.Load());
        return thv::CGameState(ini);
    }
};

TEST(GainToVolume, ConvertsAndClamps)
{
    // The attenuation is 2000 * log10(volume) cut to an integer: 0.5 gives -602.06, hence -602.
    // 0.05 still follows the curve, while 0.049 drops straight to -10000, as do zero and
    // negatives, which have no logarithm. 2.0 counts as 1.
    const struct {
        float volume;
        std::int32_t attenuation;
    } cases[] = {{1.0f, 0}, {0.5f, -602}, {0.05f, -2602}, {0.049f, -10000}, {0.0f, -10000}, {-1.0f, -10000},
                 {2.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(bren::GainToVolume(c.volume), c.attenuation) << c.volume;
}

TEST_F(GameStateTest, VolumesAreClampedPercentsAsAttenuation)
{
    // Percents are clamped to 0..100 before the curve applies: 150 becomes 100 and gives 0, while
    // 4 is 0.04 and falls under the cut-off. Hexadecimal is read too, 0x32 being 50. Text that is
    // no number gives full volume, like a missing key.
    const struct {
        const char* value;
        std::int32_t attenuation;
    } cases[] = {{"150", 0}, {"-5", -10000}, {"abc", 0}, {"0x32", -602}, {"50", -602}, {"4", -10000}, {"100", 0}};
    for (const auto& c : cases) {
        thv::CGameState s = Read(std::string("BgmVolume=") + c.value + "\nVoiceVolume=" + c.value + "\nSeVolume=" + c.value + "\n");
        EXPECT_EQ(s.bgmVolume, c.attenuation) << c.value;
        EXPECT_EQ(s.voiceVolume, c.attenuation) << c.value;
        EXPECT_EQ(s.seVolume, c.attenuation) << c.value;
    }
}

TEST_F(GameStateTest, ViewRangeMapsToHalfToOne)
{
    // The range is 0.5 + percent / 200 after clamping to 0..100, so 40 gives 0.7. The empty line
    // leaves the key out and yields the full range.
    const struct {
        const char* line;
        float range;
    } cases[] = {{"ViewRange=0", 0.5f}, {"ViewRange=40", 0.7f}, {"ViewRange=100", 1.0f}, {"ViewRange=500", 1.0f},
                 {"ViewRange=-3", 0.5f}, {"", 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Read(std::string(c.line) + "\n").viewRange, c.range) << c.line;
}

TEST_F(GameStateTest, MissingKeysTakeTheirDefaults)
{
    thv::CGameState s = Read("Other=1\n");
    EXPECT_EQ(s.fontFace, "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E");
    EXPECT_EQ(s.bgmVolume, 0);
    EXPECT_TRUE(s.bloom && s.blur && s.smash && s.envEffect && s.visualAF && s.fog);
    EXPECT_FALSE(s.compressedTexture);
    EXPECT_FALSE(s.textureDelayLoad);
    EXPECT_EQ(s.rgComboKey, 0x73);
    EXPECT_TRUE(s.currentPlayers.empty());
    ASSERT_FALSE(s.captureSettings.empty());
    ASSERT_FALSE(s.networkConfig.empty());
}

TEST_F(GameStateTest, SwitchesReadAsWritten)
{
    thv::CGameState s = Read("Fog=off\nBloom=false\nBlur=0\nSmash=true\nCompressedTexture=1\nTextureDelayLoad=on\n"
                             "Font=Gothic\nEnvEffect=maybe\n");
    EXPECT_FALSE(s.fog);
    EXPECT_FALSE(s.bloom);
    EXPECT_FALSE(s.blur);
    EXPECT_TRUE(s.smash);
    EXPECT_TRUE(s.compressedTexture);
    EXPECT_TRUE(s.textureDelayLoad);
    EXPECT_FALSE(s.envEffect); // unknown texts read as false
    EXPECT_EQ(s.fontFace, "Gothic");
}

TEST_F(GameStateTest, ComboKeyNames)
{
    // Codes count up from VK_F1 at 0x70, so VK_F8 is 0x77. The numbers 0 and 9, lower case and a
    // missing prefix all fall back to the default 0x73, the code of VK_F4.
    const struct {
        const char* value;
        std::int32_t key;
    } cases[] = {{"VK_F1", 0x70}, {"VK_F4", 0x73}, {"VK_F8", 0x77}, {"vk_f8", 0x73}, {"VK_F9", 0x73}, {"VK_F0", 0x73},
                 {"F8", 0x73}};
    for (const auto& c : cases)
        EXPECT_EQ(Read(std::string("RGComboKey=") + c.value + "\n").rgComboKey, c.key) << c.value;
}

TEST_F(GameStateTest, MissingSettingsFileThrows)
{
    // An instance left over from earlier would be handed back without a look at the file.
    thv::CGameState::DiscardInstance();
    try {
        thv::CGameState::GetInstance();
        FAIL() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("Failed CIni::Load(setting.ini)"), std::string::npos) << e.what();
    }
}

TEST_F(GameStateTest, FindAnswersNullWithoutSettingsAndBuildsTheInstanceWithThem)
{
    thv::CGameState::DiscardInstance();
    EXPECT_EQ(thv::CGameState::Find(), nullptr);
    // The failed search must not leave an instance behind.
    EXPECT_EQ(thv::CGameState::GetInstanceIfAny(), nullptr);

    Write("setting.ini", "[CurrentSetting]\nFog=off\n");
    thv::CGameState* found = thv::CGameState::Find();
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(found->fog);
    EXPECT_EQ(thv::CGameState::Find(), found);
    EXPECT_EQ(&thv::CGameState::GetInstance(), found);
    thv::CGameState::DiscardInstance();
}

TEST_F(GameStateTest, EmptyPlayerListAppliesTheSettingsVolumes)
{
    thv::CGameState s = Read("BgmVolume=50\nSeVolume=100\nVoiceVolume=0\n");
    thv::CGameState::DiscardInstance();
    thv::InitSound();
    s.treeRendering = false;
    // An empty list means no user: the volumes come from the settings and treeRendering returns to
    // true.
    s.SetPlayerList(bren::ref_object<thv::CPlayerList>());
    bren::CSoundManager& sound = thv::GetSoundManager();
    EXPECT_EQ(sound.GetBgmVolume(), -602);
    EXPECT_EQ(sound.GetSeVolume(), 0);
    EXPECT_EQ(sound.GetVoiceVolume(), -10000);
    EXPECT_TRUE(s.treeRendering);

    bren::ref_object<thv::CPlayerList> user(new thv::CPlayerList());
    const std::string doc = "<?xml version=\"1.0\"?><svml><userinfo name=\"alice\"/><option index=\"0\">"
                            "<opt name=\"BgmVolume\" value=\"10\"/><opt name=\"VoiceVolume\" value=\"1\"/>"
                            "<opt name=\"SeVolume\" value=\"100\"/><opt name=\"TreeRendering\" value=\"0\"/></option></svml>";
    Write("save/alice.sav", doc);
    ASSERT_TRUE(user->LoadUser("alice.sav"));
    s.SetPlayerList(user);
    // The user's 10 percent replaces the 50 of the settings: 2000 * log10(0.1) is -2000. The voice
    // volume of 1 percent lies under the cut-off.
    EXPECT_EQ(sound.GetBgmVolume(), -2000);
    EXPECT_EQ(sound.GetVoiceVolume(), -10000);
    EXPECT_EQ(sound.GetSeVolume(), 0);
    EXPECT_FALSE(s.treeRendering);
    thv::ReleaseSoundManager();
}

TEST_F(GameStateTest, SystemStateLoadsOnceAndFailsWithItsText)
{
    thv::CGameState s = Read("\n");
    try {
        s.LoadSystemState();
        FAIL() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("Failed CGameState::Load:system"), std::string::npos) << e.what();
    }
    EXPECT_NE(Log().find("NotFound:system.sav\n"), std::string::npos);

    Write("save/system.sav", "x");
    // A failed load must not count as done, or the valid file written next would never be read.
    EXPECT_THROW(s.LoadSystemState(), bren::Common::CException); // not a save
    Write("save/system.sav", "<?xml version=\"1.0\"?><svml><userinfo name=\"system\"/></svml>");
    s.LoadSystemState();
    ASSERT_FALSE(s.currentPlayers.empty());
    const thv::CPlayerList* list = s.currentPlayers.operator->();
    std::filesystem::remove(Path("save/system.sav"));
    s.LoadSystemState(); // already current: the file is not read again
    EXPECT_EQ(s.currentPlayers.operator->(), list);
    EXPECT_EQ(s.currentPlayers->GetAt(0)->GetName(), "system");
}

} // namespace
