/*
 * Checks that an option set keeps its stored integers and the values derived from them in step,
 * whether they change through a setter, a copy or a save. Setters store a number as given and
 * derive from it, while reading clamps percentages first. For reading, a parent document hands an
 * option element to the set, which takes over the parse until the element ends and then gives it
 * back. The last test sends the sets through a whole player save and its log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "game/player/option_settings.h"
#include "game/player/player.h"
#include "tests/game/player/player_fixture.h"

namespace {

using thv::COptionSettings;

// One degree in radians (pi / 180). The camera settings are stored as percentages but derived as
// angles in radians.
constexpr float kDegree = 0.017453292f;

// A parent parse that hands every "option" element to the set, as the save reader does.
class OptionDocument : public bren::CXmlReader {
public:
    explicit OptionDocument(COptionSettings& set) : set_(set) {}
    void OnStartElement(const char* name, const char**) override
    {
        // Compared without regard to case, so an Option element reaches the set too. From here the
        // set receives the events, so its opt elements do not show up in seen.
        if (bren::CompareNoCase(name, "option") == 0)
            set_.BeginRead(*this);
        else
            seen.push_back(name);
    }
    // Names of the elements that came to this document itself. A name from behind the option
    // element proves that the set has given the parse back.
    std::vector<std::string> seen;

private:
    // Held by reference, so the set must outlive the document. Read meets this by creating the
    // document locally.
    COptionSettings& set_;
};

// Wraps the body in a root element and parses it in one go. The result tells whether the parse
// succeeded; afterwards, if given, receives the element names that the set did not take.
bool Read(COptionSettings& set, const std::string& body, std::vector<std::string>* afterwards = nullptr)
{
    OptionDocument doc(set);
    const std::string text = "<svml>" + body + "</svml>";
    const bool ok = doc.Parse(text.data(), static_cast<int>(text.size()), true) == 1;
    // As the save reader does: a parse that stopped inside the element gives it back.
    set.EndRead();
    // Comes after EndRead, so that the set has already let go of this local document if an
    // exception is thrown here.
    doc.RethrowFailure();
    if (afterwards)
        *afterwards = doc.seen;
    return ok;
}

// Turns a node into text. Comparing two sets this way covers all their stored values at once.
std::string Text(const bren::XmlNodeRef& node)
{
    std::ostringstream out;
    node->Write(out, "");
    return out.str();
}

TEST(OptionSettings, DefaultsAndTheirDerivedValues)
{
    const COptionSettings set;
    const std::pair<const char*, std::int32_t> stored[] = {
        {"BgmVolume", 50},          {"VoiceVolume", 50},      {"SeVolume", 50},       {"CameraRotationInverse", 0},
        {"CameraDistance", 50},     {"CameraElevation", 50},  {"CameraRotationAngle", 50}, {"MiniMapMode", 1},
        {"TransparencyMode", 0},    {"LookAtLimit", 30},      {"ActionButtonJump", 1}, {"TreeRendering", 1},
        {"BbsAutoReload", 1},       {"BbsSystemMsg", 1},
    };
    EXPECT_EQ(set.GetValues().size(), 14u);
    for (const auto& [key, value] : stored)
        EXPECT_EQ(set.GetValue(key), value) << key;
    // A volume is an attenuation in hundredths of a decibel: 2000 * log10(50 / 100) is -602.06,
    // cut to -602.
    EXPECT_EQ(set.bgmVolume, -602);
    EXPECT_EQ(set.voiceVolume, -602);
    EXPECT_EQ(set.seVolume, -602);
    EXPECT_FALSE(set.cameraRotationInverse);
    // Each full 25 percent adds 1 to a base of 4, so 50 gives 4 + 2 = 6.
    EXPECT_EQ(set.cameraDistance, 6.0f);
    // The elevation runs from 4 degrees at 0 to 20 at 100, so 50 gives 12. The rotation angle
    // below runs from 2 to 6 in the same way and gives 4.
    EXPECT_NEAR(set.cameraElevation, 12.0f * kDegree, 1e-6f);
    EXPECT_NEAR(set.cameraRotationAngle, 4.0f * kDegree, 1e-6f);
    EXPECT_EQ(set.miniMapMode, 1);
    EXPECT_EQ(set.transparencyMode, 0);
    // The limit is kept as a cosine, with 1.8 degrees for each percent: 30 gives 54 degrees.
    EXPECT_NEAR(set.lookAtLimit, std::cos(54.0f * kDegree), 1e-6f);
    EXPECT_NEAR(set.lookAtLimit, 0.5878f, 1e-4f);
    EXPECT_TRUE(set.actionButtonJump);
    EXPECT_TRUE(set.treeRendering);
    EXPECT_EQ(set.bbsAutoReload, 1);
    EXPECT_EQ(set.bbsSystemMsg, 1);
}

TEST(OptionSettings, VolumesAndDistancesAtTheirEdges)
{
    // 5 and below count as silence at -10000, although the formula would still give about -2602
    // for 5. From 100 up the result stays 0. Between them the fraction is cut off: 75 gives
    // -249.9, stored as -249.
    const struct {
        std::int32_t value;
        std::int32_t attenuation;
    } volumes[] = {{0, -10000}, {3, -10000}, {5, -10000}, {6, -2443}, {10, -2000}, {50, -602},
                   {75, -249},  {100, 0},    {150, 0},    {-20, -10000}};
    COptionSettings set;
    for (const auto& v : volumes) {
        EXPECT_EQ(set.SetBgmVolume(v.value), v.attenuation) << v.value;
        EXPECT_EQ(set.SetVoiceVolume(v.value), v.attenuation) << v.value;
        EXPECT_EQ(set.SetSeVolume(v.value), v.attenuation) << v.value;
        EXPECT_EQ(set.seVolume, v.attenuation);
        EXPECT_EQ(set.GetValue("SeVolume"), v.value) << "stored as given";
    }
    // The division is done in whole numbers, so the distance moves in steps: 24 still gives 4 and
    // 25 gives 5. The setter has no upper limit, hence 12 for 200.
    const std::pair<std::int32_t, float> distances[] = {{0, 4.0f},  {24, 4.0f},  {25, 5.0f}, {49, 5.0f}, {50, 6.0f},
                                                        {74, 6.0f}, {75, 7.0f}, {99, 7.0f}, {100, 8.0f}, {200, 12.0f}};
    for (const auto& [value, distance] : distances) {
        set.SetCameraDistance(value);
        EXPECT_EQ(set.cameraDistance, distance) << value;
    }
    set.SetCameraElevation(0);
    EXPECT_NEAR(set.cameraElevation, 4.0f * kDegree, 1e-6f);
    set.SetCameraElevation(100);
    EXPECT_NEAR(set.cameraElevation, 20.0f * kDegree, 1e-6f);
    set.SetCameraRotationAngle(0);
    EXPECT_NEAR(set.cameraRotationAngle, 2.0f * kDegree, 1e-6f);
    set.SetCameraRotationAngle(100);
    EXPECT_NEAR(set.cameraRotationAngle, 6.0f * kDegree, 1e-6f);
    set.SetLookAtLimit(50);
    // 50 percent is 90 degrees, whose cosine is 0. The tolerance is needed because the float
    // result need not be exactly 0.
    EXPECT_NEAR(set.lookAtLimit, 0.0f, 1e-6f);
    set.SetTransparencyMode(2);
    EXPECT_EQ(set.transparencyMode, 2);
    set.SetTreeRendering(0);
    set.SetActionButtonJump(0);
    // Any value other than 0 switches a flag on, not just 1.
    set.SetCameraRotationInverse(7);
    EXPECT_FALSE(set.treeRendering);
    EXPECT_FALSE(set.actionButtonJump);
    EXPECT_TRUE(set.cameraRotationInverse);
    // Setting by name has to update the derived field as well, not just the stored number.
    EXPECT_TRUE(set.SetValue("MiniMapMode", 0));
    EXPECT_EQ(set.miniMapMode, 0);
    // An unknown name is refused and leaves no entry, so the set keeps its fixed keys.
    EXPECT_FALSE(set.SetValue("Gamma", 3));
    EXPECT_EQ(set.GetValues().count("Gamma"), 0u);
}

TEST(OptionSettings, CopiesCarryEveryDerivedValue)
{
    COptionSettings set;
    // Every value set here differs from its default, so a field that a copy forgets shows up as a
    // default in the checks below.
    set.SetBgmVolume(10);
    set.SetVoiceVolume(6);
    set.SetSeVolume(100);
    set.SetCameraRotationInverse(1);
    set.SetCameraDistance(100);
    set.SetCameraElevation(0);
    set.SetCameraRotationAngle(100);
    set.SetMiniMapMode(2);
    set.SetTransparencyMode(1);
    set.SetLookAtLimit(0);
    set.SetActionButtonJump(0);
    set.SetTreeRendering(0);
    set.SetBbsAutoReload(0);
    set.SetBbsSystemMsg(3);
    // Used for the copy constructor and for the assignment, so both have to carry the same fields.
    // A new option belongs in here and in the setters above.
    const auto check = [&](const COptionSettings& copy) {
        EXPECT_EQ(copy.bgmVolume, -2000);
        EXPECT_EQ(copy.voiceVolume, -2443);
        EXPECT_EQ(copy.seVolume, 0);
        EXPECT_TRUE(copy.cameraRotationInverse);
        EXPECT_EQ(copy.cameraDistance, 8.0f);
        EXPECT_EQ(copy.cameraElevation, set.cameraElevation);
        EXPECT_EQ(copy.cameraRotationAngle, set.cameraRotationAngle);
        EXPECT_EQ(copy.miniMapMode, 2);
        EXPECT_EQ(copy.transparencyMode, 1);
        EXPECT_EQ(copy.lookAtLimit, 1.0f);
        EXPECT_FALSE(copy.actionButtonJump);
        EXPECT_FALSE(copy.treeRendering);
        EXPECT_EQ(copy.bbsAutoReload, 0);
        EXPECT_EQ(copy.bbsSystemMsg, 3);
        EXPECT_EQ(Text(copy.WriteXml(0)), Text(set.WriteXml(0)));
    };
    const COptionSettings copy(set);
    check(copy);
    // Starts from the defaults, so the assignment has to overwrite every field to pass.
    COptionSettings assigned;
    assigned = set;
    check(assigned);
    // The copy's setters are its own.
    assigned.SetSeVolume(50);
    // The change must reach the assigned set alone. The original keeps 0, which rules out shared
    // storage.
    EXPECT_EQ(assigned.seVolume, -602);
    EXPECT_EQ(set.seVolume, 0);
}

TEST(OptionSettings, WritesFourteenOptsInKeyOrderAndReadsThemBack)
{
    COptionSettings set;
    set.SetCameraDistance(100);
    set.SetBbsSystemMsg(0);
    set.SetBgmVolume(-3);
    const std::string text = Text(set.WriteXml(2));
    // The keys are written in alphabetical order, not in the order in which they were set.
    const char* order[] = {"ActionButtonJump", "BbsAutoReload",      "BbsSystemMsg",          "BgmVolume",
                           "CameraDistance",   "CameraElevation",    "CameraRotationAngle",   "CameraRotationInverse",
                           "LookAtLimit",      "MiniMapMode",        "SeVolume",              "TransparencyMode",
                           "TreeRendering",    "VoiceVolume"};
    EXPECT_EQ(text.find("<option index=\"2\">"), 0u) << text;
    std::size_t at = 0;
    for (const char* key : order) {
        // Each search starts behind the previous hit, so a key written too early is not found and
        // the test stops there with its name.
        const std::size_t next = text.find(std::string("<opt name=\"") + key + "\" value=\"", at);
        ASSERT_NE(next, std::string::npos) << key << " in order in " << text;
        at = next + 1;
    }
    EXPECT_NE(text.find("name=\"BgmVolume\" value=\"-3\""), std::string::npos);
    EXPECT_NE(text.find("name=\"CameraDistance\" value=\"100\""), std::string::npos);

    COptionSettings back;
    ASSERT_TRUE(Read(back, text));
    EXPECT_FALSE(back.IsReading());
    std::string clamped = text;
    // The setter had kept -3, but reading turns it into 0. The expected text is changed at that
    // one place, 10 characters long, so the rest must come back exactly as written.
    clamped.replace(clamped.find("value=\"-3\""), 10, "value=\"0\"");
    EXPECT_EQ(Text(back.WriteXml(2)), clamped);
    EXPECT_EQ(back.cameraDistance, 8.0f);
    EXPECT_EQ(back.bbsSystemMsg, 0);
    EXPECT_EQ(back.GetValue("BgmVolume"), 0) << "a percentage from the save is clamped";
}

TEST(OptionSettings, ReadingKeepsMissingKeysAndIgnoresStrangers)
{
    COptionSettings set;
    // Set to something other than the default of 50, so that a kept value can be told from one
    // reset by the read.
    set.SetSeVolume(10);
    std::vector<std::string> after;
    ASSERT_TRUE(Read(set,
                     "<Option index=\"0\"><opt name=\"BgmVolume\" value=\"0x0a\"/><opt name=\"Gamma\" value=\"9\"/>"
                     "<Opt name=\"VoiceVolume\" value=\"10\"/><opt name=\"MiniMapMode\" value=\"7\"/></Option>"
                     "<after/>",
                     &after));
    // 0x0a is 10, which gives -2000. The lines after it test a name the set lacks, an element name
    // in other case and a choice outside the percentages.
    EXPECT_EQ(set.bgmVolume, -2000) << "hexadecimal after 0x";
    EXPECT_EQ(set.seVolume, -2000) << "absent keys keep their values";
    EXPECT_EQ(set.voiceVolume, -602) << "\"Opt\" is not read";
    EXPECT_EQ(set.miniMapMode, 7) << "choices stay as stored";
    EXPECT_EQ(set.GetValues().size(), 14u);
    EXPECT_EQ(set.GetValues().count("Gamma"), 0u);
    // The opt elements are missing from this list because the set consumed them.
    EXPECT_EQ(after, (std::vector<std::string>{"svml", "after"})) << "\"Option\" gave the parse back";
}

class OptionSaveTest : public playertest::PlayerTest {};

TEST_F(OptionSaveTest, DamagedOptLinesAreSkippedAndPercentagesClamped)
{
    // Mended: a line without its name or value cost the whole save; out-of-range values were kept.
    const std::string options = "<option index=\"0\">\n"
                                "<opt value=\"10\"/>\n"
                                "<opt name=\"SeVolume\"/>\n"
                                "<opt name=\"SeVolume\" value=\"ten\"/>\n"
                                "<opt name=\"CameraDistance\" value=\"200\"/>\n"
                                "<opt name=\"LookAtLimit\" value=\"-5\"/>\n"
                                "<opt name=\"TransparencyMode\" value=\"9\"/>\n"
                                "<opt name=\"BgmVolume\" value=\"10\"/>\n"
                                "</option>";
    // The options are read through the player's own save loader here. A failure in one of the
    // damaged lines would therefore cost the name and everything else as well.
    bren::ref_object<thv::CPlayer> p(
        new thv::CPlayer(playertest::MemoryStream(playertest::UserDoc("alice", options)), "alice.sav", 0));
    const COptionSettings& set = p->GetOptionSettings(0);
    EXPECT_EQ(p->GetName(), "alice") << "the save loaded";
    EXPECT_EQ(set.bgmVolume, -2000) << "lines after the damaged ones still read";
    // Both SeVolume lines are damaged, one without a value and one with a word for it, so the
    // default of 50 remains.
    EXPECT_EQ(set.seVolume, -602);
    EXPECT_EQ(set.GetValue("CameraDistance"), 100);
    // The distance is derived from the clamped 100. Taken from the raw 200 it would be 12.
    EXPECT_EQ(set.cameraDistance, 8.0f);
    EXPECT_EQ(set.GetValue("LookAtLimit"), 0);
    // A mode is a choice and not a percentage, so 9 is kept as it stands.
    EXPECT_EQ(set.GetValue("TransparencyMode"), 9);
    const std::string log = Log();
    // The damaged lines are logged with consecutive numbers. The word ten is reported like a
    // missing value.
    EXPECT_NE(log.find("NotFound:name(3)"), std::string::npos) << log;
    EXPECT_NE(log.find("NotFound:value(4)"), std::string::npos) << log;
    EXPECT_NE(log.find("NotFound:value(5)"), std::string::npos) << log;

    // The four sets go back through the save writer and read again unchanged.
    std::ostringstream out;
    // The declaration is written first because the document node below supplies the elements
    // alone, and the stream must read as a complete save.
    out << "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n";
    p->BuildSaveDocument(false, nullptr, nullptr)->Write(out, "");
    bren::ref_object<thv::CPlayer> again(new thv::CPlayer(playertest::MemoryStream(out.str()), "alice.sav", 0));
    // A player has four option sets. Each is compared under its own index, so sets that changed
    // places would be noticed if their values differ.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Text(again->GetOptionSettings(i).WriteXml(i)), Text(p->GetOptionSettings(i).WriteXml(i))) << i;
    EXPECT_EQ(again->GetOptionSettings(0).cameraDistance, 8.0f);
}

} // namespace
