#pragma once
// A copy of the built sample installation for runs of the game on a changed installation: an
// archive of it rebuilt without some entries, or with damaged copies of them, to see how
// start-up meets a missing or broken file.
//
//   thvtest::SampleCopy copy;
//   copy.RepackWithout("boot", {"ra_vo.tbl"});       // cr/boot.cr without that entry
//   copy.RepackDamaged("boot", {"ra_ht.tbl"});       // ... or with its first half only
//   RunResult run = copy.RunGame({"--frames", "30"}); // build/thv --root <copy> ...
//   EXPECT_EQ(run, 0) << run;                       // an exit with code 0; else how it ended
//   std::string log = copy.Log();                    // log/thv.log, line feeds only
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace thvtest {

// How a run of a program ended: its exit code, or why it has none.
struct RunResult {
    enum class End { Exited, Signalled, Hung, NotStarted };
    End end = End::NotStarted;
    // The exit code, the number of the signal that ended it, or the error of the start.
    int code = 0;

    bool Exited() const { return end == End::Exited; }
    // An exit with that code: a hang, a signal or a failed start equals none.
    bool operator==(int exitCode) const { return end == End::Exited && code == exitCode; }
};
// "exit 1", "signal 11 (Segmentation fault)", "no end within the limit (killed)" or "no start: ...".
std::ostream& operator<<(std::ostream& out, const RunResult& result);

class SampleCopy {
public:
    // Copies the sample installation (without its log) into a fresh temporary folder, or into the
    // folder at that relative path under it ("ゲーム/thornvast"), as a player may unpack it.
    SampleCopy();
    explicit SampleCopy(const std::filesystem::path& under);

    // The installation folder.
    const std::filesystem::path& path() const { return root_; }
    std::string str() const { return root_.string(); }
    // The temporary folder that holds it (the installation itself unless a path was given).
    const std::filesystem::path& holder() const { return dir_.path(); }

    // Puts the program into the installation (a hard link, else a copy), as a player unpacks it
    // beside its data; its path.
    std::filesystem::path InstallProgram() const;

    // The entries of cr/<archive>.cr as file names ("ra_vo.tbl"), in index order.
    std::vector<std::string> Entries(const std::string& archive) const;
    // The decoded bytes of one entry.
    std::string EntryBytes(const std::string& archive, const std::string& entry) const;

    // Rebuilds cr/<archive>.cr with tools/crpack from its own entries less the named ones.
    // Fails the test when a named entry is not in the archive.
    void RepackWithout(const std::string& archive, const std::vector<std::string>& entries);
    // Rebuilds it with each named entry replaced by damage(its bytes); by default the first half.
    using Damage = std::function<std::string(const std::string& bytes)>;
    void RepackDamaged(const std::string& archive, const std::vector<std::string>& entries,
                       const Damage& damage = FirstHalf);
    static std::string FirstHalf(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }

    // Runs build/thv --root <copy> with the arguments and extra environment ("NAME=value"); how it
    // ended: an exit, a signal, no start, or no end within the limit (it is then killed). The limit
    // only catches a hang: the game plays its frames on the fixed clock, so a loaded machine is just
    // slower.
    RunResult RunGame(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                std::chrono::seconds limit = std::chrono::seconds(300)) const;
    // The same, started in the folder start (relative paths of the environment are taken from
    // there), with what it writes to standard error into *err when err is given.
    RunResult RunGameFrom(const std::filesystem::path& start, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, std::string* err = nullptr,
                    std::chrono::seconds limit = std::chrono::seconds(300)) const;
    // Runs the command words[0] with the words (no --root added) the same way; an entry of env
    // without '=' removes that variable from the inherited environment ("DISPLAY").
    RunResult RunCommand(const std::vector<std::string>& words, const std::filesystem::path& start,
                   const std::vector<std::string>& env, std::string* err = nullptr,
                   std::chrono::seconds limit = std::chrono::seconds(300)) const;
    // log/thv.log with CR LF turned into line feeds; empty when there is none.
    std::string Log() const;

private:
    void Repack(const std::string& archive, const std::vector<std::string>& entries, const Damage* damage);

    TempDir dir_;
    std::filesystem::path root_;
};

} // namespace thvtest
