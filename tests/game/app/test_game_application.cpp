/*
 * Checks the two ends of the application's life: what CheckBeforeRun decides before the game
 * starts, and what TermResource clears when it shuts down. The start-up tests work in a temporary
 * installation folder and change one thing at a time: a settings file, the version text or the
 * length of the folder name. They then compare the return value, the log, the files left behind
 * and the captured message box. The shut-down tests push tasks to the application's own manager
 * and to the process-wide fallback, and expect both to end up empty.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "game/app/default_settings.h"
#include "game/app/game_application.h"
#include "game/app/version.h"
#include "game/ui/widgets/widget.h"
#include "tests/game/app/boot_fixture.h"
#include "tests/support/app_harness.h"

namespace {

class PreRunTest : public boottest::BootTest {
protected:
    void SetUp() override
    {
        // The base class sets the installation root, so it has to run before the module directory
        // is asked for below.
        BootTest::SetUp();
        thv::detail::ResetVersion();
        Write("setting.ini", "[CurrentSetting]\n");
        Write("input00.ini", "[DeviceType]\n");
        // One test calls SetUp again while an earlier directory object is still held. That one
        // must be gone first: reset with a new object alone would construct the new one before
        // destroying the old.
        here_.reset();
        here_.reset(new bren::CScopedDirectory(bren::GetModuleDirectory()));
    }
    void TearDown() override
    {
        // Let go before the base class clears the installation root. A second TearDown finds the
        // pointer empty and does nothing here.
        here_.reset();
        thv::detail::ResetVersion();
        BootTest::TearDown();
    }
    std::unique_ptr<bren::CScopedDirectory> here_;
};

using TermTest = boottest::BootTest;

TEST_F(TermTest, TermResourceDropsTheTasksOfBothManagers)
{
    thv::CGameApplication app;
    bren::GetFallbackTaskManager().Push(bren::MakeTaskHandle(new thvtest::ScriptedTask([](auto&) { return DWORD{0}; })));
    app.GetTaskManager().Push(bren::MakeTaskHandle(new thvtest::ScriptedTask([](auto&) { return DWORD{0}; })));
    // While an application exists, the global accessor gives its manager, which is why the
    // fallback had to be named directly above.
    ASSERT_EQ(&bren::GetTaskManager(), &app.GetTaskManager());
    EXPECT_TRUE(app.TermResource());
    EXPECT_TRUE(app.GetTaskManager().IsEmpty());
    EXPECT_TRUE(bren::GetFallbackTaskManager().IsEmpty());
    // rfind with position 0 matches only at the start, so these two lines must come first in the
    // log, whatever follows them.
    EXPECT_EQ(Log().rfind("Release tasks\nRelease EffectManager\n", 0), 0u) << Log();
}

// A task pushed while no application exists sits on the process-wide fallback list: shut-down
// must not leave it there for the next application.
TEST_F(TermTest, TermResourceDropsATaskPushedBeforeTheApplicationExists)
{
    // With no application yet, this goes to the fallback manager.
    bren::GetTaskManager().Push(bren::MakeTaskHandle(new thvtest::ScriptedTask([](auto&) { return DWORD{0}; })));
    ASSERT_FALSE(bren::GetFallbackTaskManager().IsEmpty());
    {
        // The application lives only in this block; after it the global accessor gives the
        // fallback manager again, and that one must be empty too.
        thv::CGameApplication app;
        app.GetTaskManager().Push(bren::MakeTaskHandle(new thvtest::ScriptedTask([](auto&) { return DWORD{0}; })));
        EXPECT_TRUE(app.TermResource());
        EXPECT_TRUE(app.GetTaskManager().IsEmpty());
    }
    EXPECT_TRUE(bren::GetFallbackTaskManager().IsEmpty());
    EXPECT_TRUE(bren::GetTaskManager().IsEmpty());
}

TEST_F(PreRunTest, BothSettingsFilesLetTheRunGoOn)
{
    EXPECT_TRUE(thv::CheckBeforeRun(bren::GetModuleDirectory()));
    EXPECT_EQ(boottest::g_box.calls, 0);
    EXPECT_EQ(Log(), "");
}

// No settings tool ships: a missing file is written from the defaults and the run goes on; one
// that cannot be written (a folder in its place) ends the run. The player is told either way.
TEST_F(PreRunTest, AMissingFileWithoutTheSettingsToolIsWrittenFromTheDefaults)
{
    const struct {
        const char* missing;
        bool folderInItsPlace;
        const char* told;
    } cases[] = {
        {"input00.ini", false, "the default settings were written there; edit them to change the screen or the keys."},
        {"setting.ini", false, "the default settings were written there; edit them to change the screen or the keys."},
        {"setting.ini", true, "the default setting.ini could not be written there ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        // Each case starts with both settings files written anew. The temporary folder itself
        // stays the same for all of them.
        SetUp();
        std::filesystem::remove(Path(c.missing));
        // A folder with the file's name cannot be opened for writing, which makes writing the
        // defaults fail.
        if (c.folderInItsPlace)
            std::filesystem::create_directory(Path(c.missing));
        EXPECT_EQ(thv::CheckBeforeRun(bren::GetModuleDirectory()), !c.folderInItsPlace);
        // The expected text is only the start of the log. For the folder case it ends at the
        // opening bracket, so the reason given after it is not compared.
        const std::string head = std::string("NotFound:") + c.missing + "\nFailed StartProcess:setting.exe\n" +
                                 (c.folderInItsPlace ? "" : std::string("Wrote the default ") + c.missing + "\n") +
                                 c.missing + " was missing in \"" + root_.str() + "/\": " + c.told;
        EXPECT_EQ(Log().rfind(head, 0), 0u) << Log();
        if (!c.folderInItsPlace) {
            EXPECT_EQ(Read(c.missing), thv::DefaultSettingsText(c.missing));
        }
        TearDown();
    }
}

TEST_F(PreRunTest, TheSettingsToolIsStartedFromTheInstallation)
{
    std::filesystem::remove(Path("input00.ini"));
    // A script stands in for the settings tool. It creates its file by a relative name, so finding
    // that file in the installation also shows which directory the tool was started in.
    Write("setting", "#!/bin/sh\ntouch started\n");
    std::filesystem::permissions(Path("setting"), std::filesystem::perms::owner_all);
    EXPECT_FALSE(thv::CheckBeforeRun(bren::GetModuleDirectory()));
    // The tool runs as a process of its own and may finish later than the check, so this waits up
    // to 200 times 10 ms, two seconds in all.
    for (int i = 0; i < 200 && !std::filesystem::exists(Path("started")); ++i)
        usleep(10000);
    EXPECT_TRUE(std::filesystem::exists(Path("started")));
    EXPECT_EQ(Log(), "NotFound:input00.ini\ninput00.ini was missing in \"" + root_.str() +
                         "/\": the settings tool has been started; make the settings there, then start the game "
                         "again.\n");
    // Once the tool has been started no defaults are written; the file is left for the tool to
    // make.
    EXPECT_FALSE(std::filesystem::exists(Path("input00.ini")));
}

TEST_F(PreRunTest, VersionThatDoesNotReadAsTwoNumbers)
{
    // The missing file shows how far the check went: it stays missing if the version ends the run
    // and is written if the check goes on.
    std::filesystem::remove(Path("input00.ini"));
    EXPECT_FALSE(thv::CheckBeforeRun(bren::GetModuleDirectory(), [] { return thv::detail::LoadVersionFrom("1.0.5"); }));
    EXPECT_EQ(Log(), "version error.\n"); // nothing else is checked
    EXPECT_FALSE(std::filesystem::exists(Path("input00.ini")));
    // A version that reads goes on to the settings files (the missing one is written).
    EXPECT_TRUE(thv::CheckBeforeRun(bren::GetModuleDirectory(), [] { return thv::detail::LoadVersionFrom("1.05"); }));
    EXPECT_TRUE(std::filesystem::exists(Path("input00.ini")));
    EXPECT_TRUE(thv::LoadVersion()); // the build's own version reads
}

TEST_F(PreRunTest, FolderLongerThan230CharactersAsks)
{
    // 230 characters is the longest name accepted without a question, so the answer set there is
    // never used. From 231 on the box is shown, and 6 lets the run go on while 7 ends it.
    const struct {
        std::size_t length;
        int answer;
        bool asked, goesOn;
    } cases[] = {{230, 7, false, true}, {231, 6, true, true}, {231, 7, true, false}, {400, 7, true, false}};
    for (const auto& c : cases) {
        boottest::g_box = boottest::Box{};
        boottest::g_box.answer = c.answer;
        std::string folder = bren::GetModuleDirectory();
        // Cuts or pads the name to one less than the wanted length, and the backslash makes up the
        // last character: 229 + 1 = 230.
        folder.resize(c.length - 1, 'x');
        folder += '\\';
        EXPECT_EQ(thv::CheckBeforeRun(folder), c.goesOn) << c.length;
        EXPECT_EQ(boottest::g_box.calls, c.asked ? 1 : 0) << c.length;
        if (c.asked) {
            EXPECT_EQ(boottest::g_box.caption, thv::kLongFolderCaption);
            EXPECT_EQ(boottest::g_box.text, thv::kLongFolderText);
            EXPECT_EQ(boottest::g_box.style, 4u);
        }
    }
    EXPECT_EQ(std::string(thv::kLongFolderCaption), "\x82\xA8\x92m\x82\xE7\x82\xB9");
}

} // namespace
