// The save writer on a disk that fills up mid-write (the file size limit of the process stands in
// for a full disk: a write past it fails as it would on a full one, also for root), and reading
// back what it wrote before it replaces the last good save.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/module.h"
#include "game/player/save_file.h"
#include "tests/game/player/player_fixture.h"

namespace {

using thv::CSaveFileWriter;

// The file size limit set while the writer runs from a given step on, and lifted again.
struct DiskLimit {
    static inline int fromStep = 0;
    static inline rlim_t bytes = RLIM_INFINITY;
    static inline rlimit saved{};
    static void Hook(int step)
    {
        if (step == fromStep)
            Set(bytes);
    }
    static void Set(rlim_t limit)
    {
        rlimit r = saved;
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
    }
};

class SaveFullDiskTest : public playertest::PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        getrlimit(RLIMIT_FSIZE, &DiskLimit::saved);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    void TearDown() override
    {
        CSaveFileWriter::SetStepHook(nullptr);
        setrlimit(RLIMIT_FSIZE, &DiskLimit::saved);
        std::signal(SIGXFSZ, oldSignal_);
        PlayerTest::TearDown();
    }
    std::string Target() const { return bren::GetModuleDirectory() + "save\\alice.sav"; }
    bool WriteText(const std::string& text, bool document = false)
    {
        CSaveFileWriter writer(Target());
        const auto count = static_cast<std::uint32_t>(text.size());
        return document ? writer.WriteDocument(text.data(), count) : writer.Write(text.data(), count);
    }
    // Writes with the disk full from the step on; the limit is lifted afterwards.
    bool WriteFull(const std::string& text, int fromStep, rlim_t bytes)
    {
        DiskLimit::fromStep = fromStep;
        DiskLimit::bytes = bytes;
        CSaveFileWriter::SetStepHook(&DiskLimit::Hook);
        const bool written = WriteText(text);
        CSaveFileWriter::SetStepHook(nullptr);
        setrlimit(RLIMIT_FSIZE, &DiskLimit::saved);
        return written;
    }
    // Text that packs to about its own size.
    static std::string Noise(std::size_t size, unsigned seed)
    {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += static_cast<char>('!' + (seed >> 16) % 90);
        }
        return text;
    }
    void (*oldSignal_)(int) = SIG_DFL;
};

// Each failed backup copy is taken away: no empty or cut-off backup piles up, and the good one
// stays whatever the number of attempts.
TEST_F(SaveFullDiskTest, AFailedBackupCopyIsRemovedAndTheGoodBackupStays)
{
    const std::string first = Noise(6000, 1), second = Noise(6000, 2);
    ASSERT_TRUE(WriteText(first));
    ASSERT_TRUE(WriteText(second));
    ASSERT_EQ(SaveFolder(), (std::vector<std::string>{"alice.sav", "alice.sav.bak0"}));
    for (int attempt = 0; attempt < 12; ++attempt) {
        // The disk fills while the old save is copied: the copy stops after 1 KiB.
        EXPECT_FALSE(WriteFull("next", 9, 1024)) << attempt;
        EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"alice.sav", "alice.sav.bak0"})) << attempt;
    }
    EXPECT_EQ(SaveText("alice.sav"), second);
    EXPECT_EQ(SaveText("alice.sav.bak0"), first);
    // And a write that finds room again goes through.
    ASSERT_TRUE(WriteText("next"));
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"alice.sav", "alice.sav.bak1"}));
    EXPECT_EQ(SaveText("alice.sav.bak1"), second);
}

// Empty backups (left by earlier versions) are no backups: they take no name, and the good
// backup never gives way to a write that then fails.
TEST_F(SaveFullDiskTest, EmptyBackupsAreNotCountedAndTheLastGoodOneIsNeverGivenUp)
{
    const std::string first = Noise(6000, 3), second = Noise(6000, 4);
    ASSERT_TRUE(WriteText(first));
    ASSERT_TRUE(WriteText(second));
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(Path("save/alice.sav.bak0"), old);
    for (int i = 1; i <= 9; ++i)
        WriteSave("alice.sav.bak" + std::to_string(i), "");
    EXPECT_FALSE(WriteFull("next", 9, 1024));
    EXPECT_EQ(SaveText("alice.sav.bak0"), first);
    EXPECT_EQ(SaveText("alice.sav"), second);
    for (const std::string& name : SaveFolder())
        EXPECT_NE(std::filesystem::file_size(Path("save/" + name)), 0u) << name;

    // Ten real backups: one that is not the newest gives way.
    for (int i = 1; i <= 9; ++i) {
        WriteSave("alice.sav.bak" + std::to_string(i), playertest::Pack("b" + std::to_string(i)));
        std::filesystem::last_write_time(Path("save/alice.sav.bak" + std::to_string(i)),
                                         old - std::chrono::hours(i));
    }
    std::filesystem::last_write_time(Path("save/alice.sav.bak0"), old + std::chrono::hours(1));
    EXPECT_FALSE(WriteFull("next", 9, 1024));
    EXPECT_EQ(SaveText("alice.sav.bak0"), first) << "the newest backup";
    EXPECT_EQ(SaveFolder().size(), 10u);
}

// What was written is read back from the disk before it replaces the save: a temporary file
// that does not hold the bytes, or a document that does not parse, leaves the save as it was.
TEST_F(SaveFullDiskTest, TheWrittenFileIsReadBackBeforeItReplacesTheSave)
{
    const std::string good = playertest::UserDoc("alice");
    ASSERT_TRUE(WriteText(good, true));
    const std::string kept = ReadFile("save/alice.sav");
    // Between the write and the read-back the temporary file loses its end.
    static std::filesystem::path s_folder;
    s_folder = Path("save");
    CSaveFileWriter::SetStepHook([](int step) {
        if (step != 8)
            return;
        for (const auto& e : std::filesystem::directory_iterator(s_folder))
            if (e.path().filename().string().find(".tmp") != std::string::npos)
                std::filesystem::resize_file(e.path(), std::filesystem::file_size(e.path()) / 2);
    });
    EXPECT_FALSE(WriteText(playertest::UserDoc("alice", "<playtime time=\"5\"/>"), true));
    CSaveFileWriter::SetStepHook(nullptr);
    const std::string broken = "<?xml version=\"1.0\" encoding=\"US-ASCII\" ?>\r\n<svml><a value=\"x/></svml>";
    EXPECT_FALSE(WriteText(broken, true));
    EXPECT_EQ(ReadFile("save/alice.sav"), kept);
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"alice.sav"}));
    EXPECT_EQ(Log(), "save_err(88)\nFailed Parse:alice.sav\nsave_err(89)\n");
}

} // namespace
