/*
 * Checks logging, message boxes and exception texts from end to end: the exact bytes in the log
 * file, what reaches the box, and how a caught exception becomes both. Entries from WriteLog and
 * direct writes through GetLogStream end up in the same file, while ReportError shows a box and
 * also writes an entry. The fixture points the install root at a temporary folder and replaces the
 * box with a recorder. Log stream, hook, install root and exception fault are shared by the whole
 * process, so they are reset around each fixture test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "platform/win32/files.h"
#include "platform/win32/module.h"
#include "platform/win32/msgbox.h"
#include "tests/support/test_support.h"

namespace {

using namespace bren;

struct Box {
    std::string text, caption;
    UINT style = 0;
    int calls = 0;
};
// Global because the hook is a plain function pointer and cannot carry a reference to the fixture.
Box g_box;

// Has the signature of MessageBoxA, keeps the last call's arguments and answers at once, so no
// test blocks on a real box.
int CaptureBox(HWND, const char* text, const char* caption, UINT style)
{
    g_box.text = text;
    g_box.caption = caption;
    g_box.style = style;
    ++g_box.calls;
    return IDOK;
}

// The log of a run whose installation folder is a fresh temporary folder.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Closing comes first, so that the next write opens a file under the new root instead of
        // continuing in one left open earlier.
        detail::CloseLogStream();
        platform::SetInstallRoot(dir_.str());
        g_box = Box{};
        SetMessageBoxHook(&CaptureBox);
    }
    void TearDown() override
    {
        // Runs before dir_ is destroyed, so the log file is closed by the time its folder is
        // removed.
        detail::CloseLogStream();
        SetMessageBoxHook(nullptr);
        platform::SetInstallRoot("");
        Common::detail::SetExceptionTextFault(nullptr, false);
    }
    std::filesystem::path LogPath() const
    {
        // The log is named after the running executable with .log appended to the full file name:
        // an executable called app gives app.log.
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
        return dir_.path() / "log" / (exe + ".log");
    }
    std::string LogBytes() const
    {
        // Binary mode keeps CR and LF as they are on disk. A file that does not exist gives an
        // empty string.
        std::ifstream in(LogPath(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    thvtest::TempDir dir_;
};

TEST_F(LogTest, EntriesAreStoredWithCrLf)
{
    WriteLog("one\r\ntwo", "T1\r\nT2");
    WriteLog("plain");
    WriteLog("lone\rcr and\nlf", "");
    // The title goes first on a line of its own, and an empty or omitted title adds no line.
    // Existing CR LF pairs are not doubled, a lone LF gains a CR, and a lone CR stays alone.
    EXPECT_EQ(LogBytes(), "T1\r\nT2\r\none\r\ntwo\r\nplain\r\nlone\rcr and\r\nlf\r\n");
}

TEST_F(LogTest, DirectStreamWritesAreConvertedToo)
{
    GetLogStream() << "dxerr:" << 5 << "\n";
    // A plain newline character does not promise a flush, so the bytes are pushed out before the
    // file is read.
    GetLogStream().flush();
    EXPECT_EQ(LogBytes(), "dxerr:5\r\n");
    EXPECT_EQ(&GetLogStream(), &GetLogStream());
}

TEST_F(LogTest, EachRunStartsEmpty)
{
    WriteLog("first run");
    // Closing ends the run; the next write reopens the same file and empties it.
    detail::CloseLogStream();
    WriteLog("second run");
    EXPECT_EQ(LogBytes(), "second run\r\n");
}

TEST_F(LogTest, MissingFolderIsCreated)
{
    // The folder must not appear before the first entry is written.
    ASSERT_FALSE(std::filesystem::exists(dir_.path() / "log"));
    WriteLog("x");
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "log"));
}

TEST_F(LogTest, UnwritableFolderDropsEntriesButStillShowsTheBox)
{
    // A plain file with the folder's name makes it impossible to create the folder or the log
    // inside it.
    std::ofstream(dir_.path() / "log") << "a file where the folder should be";
    ReportError("lost", "title", 0x40010, nullptr);
    EXPECT_TRUE(GetLogStream().bad());
    EXPECT_EQ(g_box.calls, 1);
}

TEST_F(LogTest, ReportErrorShowsUnchangedTextThenLogs)
{
    ReportError("a\r\nb", "exception CatchHandler", 0x40010, nullptr);
    EXPECT_EQ(g_box.text, "a\r\nb");
    EXPECT_EQ(g_box.caption, "exception CatchHandler");
    EXPECT_EQ(g_box.style, 0x40010u);
    EXPECT_EQ(LogBytes(), "exception CatchHandler\r\na\r\nb\r\n");
}

TEST_F(LogTest, HookNullRestoresTheSystemBox)
{
    EXPECT_EQ(GetMessageBoxHook(), &CaptureBox);
    EXPECT_EQ(ShowMessageBox("t", "c", MB_OK, nullptr), IDOK);
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(GetMessageBoxHook(), &MessageBoxA);
}

TEST_F(LogTest, HeadlessSystemBoxAnswersTheDefaultAndLogs)
{
    SetMessageBoxHook(nullptr);
    ASSERT_TRUE(platform::IsHeadless());
    // MB_DEFBUTTON2 makes the second button of Yes/No the default, so the answer is IDNO. Caption
    // and text go to the log, as nobody can see the box.
    EXPECT_EQ(ShowMessageBox("Start anyway?", "question", MB_YESNO | MB_DEFBUTTON2, nullptr), IDNO);
    ReportError("failed", "report", 0x40010, nullptr); // logged once, not twice
    EXPECT_EQ(LogBytes(), "question\r\nStart anyway?\r\nreport\r\nfailed\r\n");
}

TEST_F(LogTest, EntriesFromSeveralThreadsStayWhole)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                WriteLog("body " + std::to_string(t) + "-" + std::to_string(i), "title " + std::to_string(t));
        });
    for (std::thread& th : threads)
        th.join();
    // Every entry is its title line followed by its own body line.
    const std::string log = LogBytes();
    // Captures the thread digit from the title and from the body, so a body under another thread's
    // title can be told apart.
    const std::regex entry("title (\\d)\r\nbody (\\d)-\\d+\r\n");
    int entries = 0;
    std::size_t covered = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it) {
        ASSERT_EQ((*it)[1], (*it)[2]);
        covered += std::size_t(it->length());
        ++entries;
    }
    // Four threads with 200 entries each make 800. The matched lengths must also add up to the
    // file size, or there would be stray bytes between entries.
    EXPECT_EQ(entries, 800);
    EXPECT_EQ(covered, log.size());
}

TEST_F(LogTest, DirectWritesAndEntriesFromTwoThreadsStayWhole)
{
    // One thread writes lines in pieces straight to the stream, the other writes entries.
    constexpr int kLines = 5000;
    // The lines as they must stand on disk, in the order in which their thread writes them.
    std::vector<std::string> direct, entries;
    for (int i = 0; i < kLines; ++i) {
        direct.push_back("Release " + std::to_string(i) + "\r\n");
        entries.push_back("worker entry " + std::to_string(i) + "\r\n");
    }
    // The fault is a race: a few rounds make it show nearly every time.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        detail::CloseLogStream(); // a fresh file per round
        std::atomic<int> ready{0};
        // A starting gate: each thread adds one and spins until both have arrived, so that their
        // writes overlap from the beginning.
        auto together = [&ready] {
            ++ready;
            while (ready.load() < 2) {
            }
        };
        std::thread releases([&] {
            together();
            for (int i = 0; i < kLines; ++i) {
                // The line reaches the stream in several insertions, and an entry from the other
                // thread must not land between them.
                GetLogStream() << "Release " << i << std::endl;
            }
        });
        std::thread worker([&] {
            together();
            for (int i = 0; i < kLines; ++i) {
                WriteLog("worker entry " + std::to_string(i));
            }
        });
        releases.join();
        worker.join();
        // The file is exactly an interleaving of the two sequences, line by line.
        const std::string log = LogBytes();
        // at is the position in the file, d and e the next expected line of each sequence. The two
        // kinds start with different letters, so at most one can match. If the file starts with
        // "Release 0" and CR LF, at becomes 11 and d becomes 1.
        std::size_t at = 0, d = 0, e = 0;
        while (at < log.size()) {
            if (d < direct.size() && log.compare(at, direct[d].size(), direct[d]) == 0) {
                at += direct[d++].size();
            } else if (e < entries.size() && log.compare(at, entries[e].size(), entries[e]) == 0) {
                at += entries[e++].size();
            } else {
                FAIL() << "unexpected bytes at " << at << ": " << log.substr(at, 40);
            }
        }
        // Both sequences must be used up, otherwise lines were lost even though the rest was in
        // order.
        EXPECT_EQ(d, direct.size());
        EXPECT_EQ(e, entries.size());
    }
}

TEST_F(LogTest, ALineLeftOpenByAThreadIsWrittenWhenItEnds)
{
    // No newline or flush follows, so the text has to be written when the thread ends. join makes
    // that happen before the next entry, which continues on the same line.
    std::thread([] { GetLogStream() << "partial " << 7; }).join();
    WriteLog("after");
    EXPECT_EQ(LogBytes(), "partial 7after\r\n");
}

TEST_F(LogTest, CaughtExceptionsAreReportedByKind)
{
    struct Case {
        void (*thrower)();
        const char* title;
        const char* text;
    } cases[] = {
        {[] { throw std::runtime_error("std text"); }, "exception CatchHandler", "std text"},
        {[] { throw std::string("string text"); }, "_STL::string CatchHandler", "string text"},
        {[] { throw "chars"; }, "char* CatchHandler", "chars"},
        {[] {
             // An int carries no text, so the report falls back on the last error code; it is set
             // right before the throw so that the text is known.
             SetLastError(2);
             throw 42;
         },
         "unknown CatchHandler", "No such file or directory\r\n"},
    };
    // Grows over all cases because they share one log. The last text ends in CR LF and the entry
    // adds its own, which leaves an empty line after it.
    std::string expectedLog;
    for (const Case& c : cases) {
        try {
            c.thrower();
        } catch (...) {
            // Takes no argument and so depends on the exception being handled; it must be called
            // inside the catch block.
            ReportCaughtException();
        }
        EXPECT_EQ(g_box.caption, c.title);
        EXPECT_EQ(g_box.text, c.text);
        EXPECT_EQ(g_box.style, 0x40010u);
        // On disk every line feed is CR LF; the text's own CR LF became one line feed first.
        expectedLog += std::string(c.title) + "\r\n" + ReplaceAll(ReplaceAll(c.text, "\r\n", "\n"), "\n", "\r\n") + "\r\n";
    }
    EXPECT_EQ(LogBytes(), expectedLog);
}

TEST(GetErrorText, KnownAndUnknownCodes)
{
    EXPECT_EQ(GetErrorText(0), "The operation completed successfully.\r\n");
    EXPECT_EQ(GetErrorText(2), "No such file or directory\r\n");
    // The fallback text has no line break at its end, unlike the known ones.
    EXPECT_EQ(GetErrorText(0xDEAD), "Unknown Error");
}

TEST_F(LogTest, ExceptionTextHasFourLines)
{
    try {
        throw Common::CIndexOutOfBoundsException("out of Index");
    } catch (const std::exception& e) {
        // Without a source the file line reads na-0. The date differs per run, so the fixed part
        // is compared up to "date:" and the rest by its shape.
        const std::string expected = "module:" + GetModulePath() + "\nfile:na-0\ndate:";
        const std::string text = e.what();
        EXPECT_EQ(text.substr(0, expected.size()), expected);
        EXPECT_TRUE(std::regex_match(text.substr(expected.size()),
                                     std::regex("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\n"
                                                "error:CIndexOutOfBoundsException\r\nout of Index")))
            << text;
    }
    EXPECT_EQ(LogBytes(), ""); // nothing is logged at the throw
}

TEST_F(LogTest, ExceptionSourceContributesItsFileNameOnly)
{
    const Common::CException e("two\r\nlines", "src\\game\\scene.cpp", 12);
    const std::string text = e.what();
    EXPECT_NE(text.find("\nfile:scene.cpp-12\n"), std::string::npos) << text;
    // The tail has 16 characters: 6 for "error:", 3 for "two", 2 for CR LF and 5 for "lines". The
    // base class puts no class name before the message.
    EXPECT_EQ(text.substr(text.size() - 16), "error:two\r\nlines");
    ReportError(text, "exception CatchHandler", 0x40010, nullptr);
    EXPECT_EQ(g_box.text, text);
    // In the log the single LF before "error:" has become CR LF, while the pair inside the message
    // was not doubled.
    EXPECT_NE(LogBytes().find("\r\nerror:two\r\nlines\r\n"), std::string::npos);
}

TEST_F(LogTest, SubclassesAreCaughtAsTheBase)
{
    // Must stay in the same order as the throwers below, since i pairs them up.
    const char* names[] = {"CRuntimeException", "CIndexOutOfBoundsException", "CNullPointerException",
                           "CSyntaxException", "CInterruptedException", "CIllegalMonitorStateException"};
    int i = 0;
    for (auto thrower : std::vector<void (*)()>{
             [] { throw Common::CRuntimeException("m"); }, [] { throw Common::CIndexOutOfBoundsException("m"); },
             [] { throw Common::CNullPointerException("m"); }, [] { throw Common::CSyntaxException("m"); },
             [] { throw Common::CInterruptedException("m"); },
             [] { throw Common::CIllegalMonitorStateException("m"); }}) {
        try {
            thrower();
        } catch (const Common::CException& e) {
            // Catching by reference to the base keeps the text that the derived class built,
            // including its own name.
            const std::string text = e.what();
            EXPECT_EQ(text.substr(text.find("error:")), std::string("error:") + names[i] + "\r\nm");
        }
        ++i;
    }
}

TEST_F(LogTest, FailedTextBuildIsLoggedAndStillThrows)
{
    // Makes building the text fail with this message: the object still comes into being, but
    // what() is empty and the failure is logged.
    Common::detail::SetExceptionTextFault("boom", false);
    EXPECT_STREQ(Common::CException("m").what(), "");
    // Replaces the first fault by one without a message, which is logged as "unknown". The
    // exception type that reaches the handler stays the same.
    Common::detail::SetExceptionTextFault(nullptr, true);
    EXPECT_THROW(throw Common::CNullPointerException("null"), Common::CNullPointerException);
    EXPECT_EQ(LogBytes(), "Internal Exception\r\nboom\r\nInternal Exception\r\nunknown\r\n");
}

} // namespace
