#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win32/heap.h"

namespace {

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Pages faulted in by a 4 MiB block taken and written again after the same block was freed,
// in a child process (the policy is the whole process's) whose environment holds `tunables`.
long FaultsOfASecondBlock(const char* tunables)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (tunables)
            setenv("GLIBC_TUNABLES", tunables, 1);
        else
            unsetenv("GLIBC_TUNABLES");
        platform::KeepFreedMemory();
        constexpr std::size_t kSize = 4 << 20;
        char* first = static_cast<char*>(std::malloc(kSize));
        std::memset(first, 1, kSize);
        std::free(first);
        const long before = MinorFaults();
        char* second = static_cast<char*>(std::malloc(kSize));
        std::memset(second, 2, kSize);
        long faults = MinorFaults() - before;
        std::free(second);
        (void)!write(pipeEnds[1], &faults, sizeof faults);
        _exit(0);
    }
    close(pipeEnds[1]);
    long faults = -1;
    if (read(pipeEnds[0], &faults, sizeof faults) != sizeof faults)
        faults = -1;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return faults;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnHeap = false;
#else
constexpr bool kOwnHeap = true;
#endif

TEST(Heap, AFreedLargeBlockIsTakenAgainWithoutFreshPagesUnlessTheEnvironmentSetsTheHeap)
{
    if (!kOwnHeap)
        GTEST_SKIP() << "the sanitizer's allocator keeps its own policy";
    // 4 MiB is 1024 pages: given back to the kernel, the second block faults nearly all again.
    // -1: the child did not report.
    const long kept = FaultsOfASecondBlock(nullptr);
    EXPECT_GE(kept, 0);
    EXPECT_LT(kept, 64);
    EXPECT_GT(FaultsOfASecondBlock("glibc.malloc.check=0"), 512);
}

} // namespace
