// A stand-in for libFuzzer's main where clang is not at hand: the harnesses link against the
// ASan/UBSan build of the game libraries and this driver feeds them mutations of a seed corpus
// drawn from a fixed-seed random sequence, so a run can be repeated exactly. No coverage
// feedback: mutated inputs that finish join the pool now and then, which lets a run drift away
// from its seeds. Flags follow libFuzzer's where they mean the same:
//   fuzz_x [-max_total_time=S] [-runs=N] [-seed=N] [-max_len=N] [-timeout=S]
//          [-artifact_prefix=P] CORPUS_DIR... | FILE...
// Files alone are run once each (reproducing a finding). A crash, sanitizer report or an input
// that runs past the timeout writes that input to P + "crash-"/"timeout-" + a hash of its bytes.
#include <algorithm>
#include <chrono>
#include <cctype>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <sanitizer/common_interface_defs.h>

// Runs a harness either once over each named file or in a loop that copies a pool entry, mutates
// the copy and runs it. RunOne publishes the current input and its two output paths in globals
// before it calls the harness, because the signal handlers and the sanitizer callback can take no
// arguments of their own and must not allocate. An input that kills the process is written out by
// them; one that returns may join the pool. The seeds fill the front of the pool and are never
// replaced.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Weak, so a harness without this function still links; its address is then null and main skips
// the call.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the signal handlers write out: the input being run and where to put it.
const Bytes* g_current = nullptr;
// Filled before each run, since formatting a path inside a signal handler would not be
// signal-safe.
char g_crashPath[4096];
char g_timeoutPath[4096];
std::string g_prefix;

// Each byte is XORed in and the product wraps modulo 2^64. Equal inputs get equal names, so a
// repeated finding overwrites its own file instead of adding another.
std::uint64_t Hash(const Bytes& b)
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t c : b)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

void PreparePaths(const Bytes& input)
{
    const unsigned long long h = static_cast<unsigned long long>(Hash(input));
    std::snprintf(g_crashPath, sizeof g_crashPath, "%scrash-%016llx", g_prefix.c_str(), h);
    std::snprintf(g_timeoutPath, sizeof g_timeoutPath, "%stimeout-%016llx", g_prefix.c_str(), h);
}

// Signal-safe: open, write, close only.
void WriteCurrent(const char* path)
{
    // Between runs and during the harness's initialization there is no input to save.
    if (g_current == nullptr)
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    const std::uint8_t* p = g_current->data();
    std::size_t left = g_current->size();
    // write may accept fewer bytes than asked, so the loop goes on from where it stopped; an error
    // ends it.
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    close(fd);
    const char note[] = "\n== input written to ";
    (void)!write(2, note, sizeof note - 1);
    (void)!write(2, path, std::strlen(path));
    (void)!write(2, "\n", 1);
}

// Called by the sanitizer runtime just before it ends the process after a report.
void OnDeath() { WriteCurrent(g_crashPath); }

void OnFatalSignal(int sig)
{
    WriteCurrent(g_crashPath);
    // With the default action back in place, raising the signal again ends the process with the
    // original signal as its status instead of entering this handler once more.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void OnAlarm(int)
{
    const char note[] = "\n== timeout\n";
    (void)!write(2, note, sizeof note - 1);
    WriteCurrent(g_timeoutPath);
    // The harness was stopped at an arbitrary point and may hold locks, so _exit leaves without
    // running atexit handlers or destructors.
    _exit(70);
}

bool ReadFile(const std::filesystem::path& path, Bytes& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// In seconds. main keeps it at 1 or more, because alarm(0) would cancel the timer instead of
// starting it.
unsigned g_timeout = 20;

// The order matters: input and paths are in place before the alarm starts, and the alarm is
// cancelled before the input is withdrawn. The input must stay unchanged and alive throughout, as
// the handlers read it through the pointer.
void RunOne(const Bytes& input)
{
    g_current = &input;
    PreparePaths(input);
    alarm(g_timeout);
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
    alarm(0);
    g_current = nullptr;
}

// Words of the seeds (runs of letters, digits and '_') as a dictionary: structured texts need
// their own tag and key names more than random bytes.
std::vector<std::string> Words(const std::vector<Bytes>& corpus)
{
    std::set<std::string> words;
    for (const Bytes& b : corpus) {
        std::string w;
        for (std::uint8_t c : b) {
            if (std::isalnum(c) || c == '_') {
                w.push_back(static_cast<char>(c));
                continue;
            }
            // Shorter or longer runs are dropped whole, not cut: "a" and a run of 25 letters both
            // vanish.
            if (w.size() >= 2 && w.size() <= 24)
                words.insert(w);
            w.clear();
        }
        // A word that reaches the end of the input has no separator after it to trigger the check
        // above.
        if (w.size() >= 2 && w.size() <= 24)
            words.insert(w);
        // Checked after each whole input, so the set can end up larger than 4000.
        if (words.size() > 4000)
            break;
    }
    // The set removes duplicates and sorts. The fixed entries that follow also guarantee that the
    // result is not empty, which MutateOnce relies on when it picks a word.
    std::vector<std::string> out(words.begin(), words.end());
    for (const char* s : {"0", "-1", "1", "255", "256", "65535", "65536", "-32768", "2147483647", "-2147483648",
                          "4294967295", "4294967296", "99999999999999999999", "1e39", "-1e39", "nan", "inf",
                          "0x7fffffff", "\"", "<", ">", "/>", "</", "&amp;", "\n", "\r\n", "\t", "=", "[", "]",
                          "RIFF", "WAVE", "fmt ", "data", "OggS", "\x01vorbis"})
        out.push_back(s);
    return out;
}

class Mutator {
public:
    Mutator(std::uint64_t seed, std::size_t maxLen) : rng_(seed), maxLen_(maxLen) {}

    // Returns 0 to n - 1, and 0 without a draw when n is 0, so code that indexes with the result
    // must first make sure its container is not empty. A plain remainder gives the same values
    // with every standard library, which std::uniform_int_distribution does not promise.
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }

    void Mutate(Bytes& b, const std::vector<Bytes>& pool, const std::vector<std::string>& words)
    {
        // Mostly one or two changes: stacked ones undo each other's progress.
        const int steps = 1 + static_cast<int>(Below(1 + Below(6)));
        // steps is 1 to 6: if the inner draw gives 0 there is one step, if it gives 5 there are
        // one to six. One or two come out about 65% of the time.
        for (int i = 0; i < steps; ++i)
            MutateOnce(b, pool, words);
        // Single steps may overshoot the limit; the cut comes once, after the last of them.
        if (b.size() > maxLen_)
            b.resize(maxLen_);
    }

private:
    void Insert(Bytes& b, const std::uint8_t* p, std::size_t n)
    {
        // The + 1 allows a position behind the last byte, so an insert can append and also works
        // on an empty input. The source must not lie inside b, because the insert may move its
        // storage.
        const std::size_t at = Below(b.size() + 1);
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), p, p + n);
    }

    void Overwrite(Bytes& b, const std::uint8_t* p, std::size_t n)
    {
        // Too short to hold the run, so it is inserted instead. At equal sizes Below(1) gives 0
        // and the whole input is replaced.
        if (b.size() < n) {
            Insert(b, p, n);
            return;
        }
        const std::size_t at = Below(b.size() - n + 1);
        std::copy(p, p + n, b.begin() + static_cast<std::ptrdiff_t>(at));
    }

    void MutateOnce(Bytes& b, const std::vector<Bytes>& pool, const std::vector<std::string>& words)
    {
        static const std::uint32_t interesting[] = {0u, 1u, 0x7Fu, 0x80u, 0xFFu, 0x100u, 0x7FFFu, 0x8000u,
                                                    0xFFFFu, 0x10000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu,
                                                    0xFFFFFFFEu, 16u, 64u, 1024u, 4096u};
        switch (Below(11)) {
        case 0: // flip a bit
            if (!b.empty())
                b[Below(b.size())] ^= static_cast<std::uint8_t>(1u << Below(8));
            break;
        case 1: // a random byte
            if (!b.empty())
                b[Below(b.size())] = static_cast<std::uint8_t>(rng_());
            break;
        case 2: { // insert random bytes
            std::uint8_t r[8];
            const std::size_t n = 1 + Below(8);
            for (std::size_t i = 0; i < n; ++i)
                r[i] = static_cast<std::uint8_t>(rng_());
            Insert(b, r, n);
            break;
        }
        case 3: { // erase a run
            if (b.empty())
                break;
            const std::size_t at = Below(b.size());
            // The run stays inside the input: with 10 bytes and at = 7, n is 1 to 3.
            const std::size_t n = 1 + Below(std::min<std::size_t>(b.size() - at, 64));
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
            break;
        }
        case 4: { // duplicate a run of itself
            if (b.empty())
                break;
            const std::size_t at = Below(b.size());
            const std::size_t n = 1 + Below(std::min<std::size_t>(b.size() - at, 256));
            // A copy, because Insert may reallocate b while it reads from the run.
            const Bytes run(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
            // One time in four up to 64 copies, otherwise one or two. Each copy lands at a
            // position of its own, not necessarily beside the others.
            const std::size_t times = 1 + Below(Below(4) == 0 ? 64 : 2);
            for (std::size_t i = 0; i < times && b.size() < maxLen_; ++i)
                Insert(b, run.data(), run.size());
            break;
        }
        case 5: { // a run of another input
            // The pool is never empty: main adds an empty input when no seed was found.
            const Bytes& other = pool[Below(pool.size())];
            if (other.empty())
                break;
            const std::size_t at = Below(other.size());
            const std::size_t n = 1 + Below(std::min<std::size_t>(other.size() - at, 512));
            if (Below(2))
                Insert(b, other.data() + at, n);
            else
                Overwrite(b, other.data() + at, n);
            break;
        }
        case 6: { // an interesting integer, 1, 2 or 4 bytes little- or big-endian
            std::uint32_t v = interesting[Below(std::size(interesting))];
            // One time in four the value moves by -2 to +2, wrapping as unsigned: 0 can become
            // 0xFFFFFFFE, and 0x100 can become 0xFF.
            if (Below(4) == 0)
                v += static_cast<std::uint32_t>(Below(5)) - 2u;
            std::uint8_t le[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
            const std::size_t n = std::size_t(1) << Below(3);
            // Only the n bytes in use are turned round: 0x8000 in two bytes is 00 80, reversed 80
            // 00.
            if (Below(2))
                std::reverse(le, le + n);
            Overwrite(b, le, n);
            break;
        }
        case 7: { // a word of the dictionary
            const std::string& w = words[Below(words.size())];
            const auto* p = reinterpret_cast<const std::uint8_t*>(w.data());
            if (Below(2))
                Insert(b, p, w.size());
            else
                Overwrite(b, p, w.size());
            break;
        }
        case 8: { // a decimal number in place of one
            if (b.empty())
                break;
            // The search runs forward from a random place and may start inside a number: in
            // "w=1234" with at = 4 only "34" is replaced, and "7" gives "w=127". If no digit
            // follows, the input stays as it is.
            std::size_t at = Below(b.size());
            while (at < b.size() && !std::isdigit(b[at]))
                ++at;
            if (at == b.size())
                break;
            std::size_t end = at;
            while (end < b.size() && std::isdigit(b[end]))
                ++end;
            static const char* numbers[] = {"0", "1", "2", "7", "255", "32767", "65536", "2147483647", "2147483648",
                                            "4294967296", "9223372036854775808", "100000", "16777216"};
            const std::string n = numbers[Below(std::size(numbers))];
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(end));
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), n.begin(), n.end());
            break;
        }
        case 9: // cut the tail
            // The new length is below the old one, so at least one byte goes and the input may
            // become empty.
            if (!b.empty())
                b.resize(Below(b.size()));
            break;
        default: { // swap two bytes
            if (b.size() < 2)
                break;
            // Both draws can hit the same position, which changes nothing.
            std::swap(b[Below(b.size())], b[Below(b.size())]);
            break;
        }
        }
    }

    std::mt19937_64 rng_;
    std::size_t maxLen_;
};

// The '=' must follow the name directly, so a longer flag that begins with the same letters does
// not match. value is left alone on a mismatch, which keeps the default; text that is not a number
// reads as 0.
bool Flag(const char* arg, const char* name, long long& value)
{
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    value = std::atoll(arg + n + 1);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // A negative runs means no limit by count, and maxTime then ends the loop.
    long long maxTime = 60, runs = -1, seed = 1, maxLen = 65536, timeout = 20;
    std::vector<std::filesystem::path> dirs, files;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (Flag(a, "-max_total_time", maxTime) || Flag(a, "-runs", runs) || Flag(a, "-seed", seed) ||
            Flag(a, "-max_len", maxLen) || Flag(a, "-timeout", timeout))
            continue;
        if (std::strncmp(a, "-artifact_prefix=", 17) == 0) {
            // Put directly in front of "crash-" or "timeout-", so a folder needs its trailing
            // slash.
            g_prefix = a + 17;
            continue;
        }
        // Reached only after the known flags have been tried, so a mistyped flag stops the run
        // instead of being taken for a file.
        if (a[0] == '-') {
            std::fprintf(stderr, "unknown flag %s\n", a);
            return 2;
        }
        (std::filesystem::is_directory(a) ? dirs : files).push_back(a);
    }
    g_timeout = static_cast<unsigned>(std::max(1ll, timeout));
    __sanitizer_set_death_callback(&OnDeath);
    // SIGSEGV is not listed: the address sanitizer handles it by default, and its report reaches
    // OnDeath.
    for (int sig : {SIGABRT, SIGILL, SIGFPE, SIGBUS, SIGTRAP})
        std::signal(sig, &OnFatalSignal);
    std::signal(SIGALRM, &OnAlarm);
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    // A single directory among the arguments selects the mutation loop, and the named files are
    // then not read.
    if (dirs.empty()) {
        for (const auto& f : files) {
            Bytes b;
            if (!ReadFile(f, b)) {
                std::fprintf(stderr, "cannot read %s\n", f.c_str());
                return 2;
            }
            std::fprintf(stderr, "running %s (%zu bytes)\n", f.c_str(), b.size());
            RunOne(b);
        }
        std::fprintf(stderr, "done: %zu inputs\n", files.size());
        return 0;
    }

    std::vector<Bytes> pool;
    for (const auto& d : dirs)
        for (const auto& e : std::filesystem::recursive_directory_iterator(d)) {
            Bytes b;
            // An unreadable seed is skipped here, whereas a file named for a single run ends the
            // program with 2.
            if (e.is_regular_file() && ReadFile(e.path(), b))
                pool.push_back(std::move(b));
        }
    // One empty input keeps the remainders by seeds and by pool.size() below from dividing by
    // zero.
    if (pool.empty())
        pool.emplace_back();
    // Taken before the pool grows: entries below this index are the seeds, those from it onward
    // can be replaced.
    const std::size_t seeds = pool.size();
    // Each seed runs unchanged first. These runs count neither towards -runs nor towards the time
    // limit, which starts afterwards.
    for (const Bytes& b : pool)
        RunOne(b);
    const std::vector<std::string> words = Words(pool);
    Mutator mutator(static_cast<std::uint64_t>(seed), static_cast<std::size_t>(std::max(1ll, maxLen)));
    // A generator apart from the mutator's, with a different seed so that the two do not draw the
    // same sequence.
    std::mt19937_64 pick(static_cast<std::uint64_t>(seed) ^ 0x9E3779B97F4A7C15ull);

    const auto start = std::chrono::steady_clock::now();
    auto lastReport = start;
    long long execs = 0;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        // A count of 0 or more overrides the time limit, so -runs=0 runs the seeds and nothing
        // else.
        if ((runs >= 0 && execs >= runs) || (runs < 0 && elapsed >= double(maxTime)))
            break;
        if (now - lastReport >= std::chrono::seconds(30)) {
            std::fprintf(stderr, "#%lld %.0fs pool %zu exec/s %.0f\n", execs, elapsed, pool.size(),
                         elapsed > 0 ? double(execs) / elapsed : 0.0);
            lastReport = now;
        }
        // Half the parents are seeds, so the drift never buries them.
        Bytes input = pool[(pick() % 2 == 0) ? pick() % seeds : pick() % pool.size()];
        // input is a copy, so the pool entry it came from stays intact.
        mutator.Mutate(input, pool, words);
        RunOne(input);
        ++execs;
        // Some finished inputs become parents: seeds stay, later ones replace each other.
        if (pick() % 16 == 0) {
            // At most 512 inputs are added to the seeds. With 10 seeds the pool stops at 522
            // entries, and a newcomer then replaces one of 10 to 521. Moving the input is fine
            // here because RunOne has already cleared g_current.
            if (pool.size() < seeds + 512)
                pool.push_back(std::move(input));
            else
                pool[seeds + pick() % 512] = std::move(input);
        }
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Reached only if every input returned, since a crash, a fatal report or a timeout ends the
    // process earlier.
    std::fprintf(stderr, "done: %lld execs in %.0f s (%.0f exec/s), %zu seeds, seed %lld, no finding\n", execs,
                 total, total > 0 ? double(execs) / total : 0.0, seeds, seed);
    return 0;
}
