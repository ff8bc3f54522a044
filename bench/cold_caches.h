#pragma once
// A game runs each of its passes once a frame, between the drawing and every other pass, which
// leave little of the last frame's pass in a core's own caches. A benchmark repeating one pass
// back to back keeps all of a small world in them but not all of one twice the size, and the
// ratio of the two then shows where a core's cache ends rather than how the pass grows.
// `ColdCaches` stands for the rest of the frame: before each timed frame it writes over more
// than a core's own caches hold (the shared cache keeps part of what it had, as in a game).
// Benchmarks using it take manual time (the frames alone) and a fixed iteration count.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace benchsupport {

class ColdCaches {
public:
    // Four times a core's second-level cache, at least 4 MiB.
    ColdCaches()
    {
        const long l2 = sysconf(_SC_LEVEL2_CACHE_SIZE);
        bytes_.assign(std::max<std::size_t>(l2 > 0 ? std::size_t(l2) * 4 : 0, std::size_t(4) << 20), 0);
    }
    // One write a cache line.
    void Displace()
    {
        for (std::size_t i = 0; i < bytes_.size(); i += 64)
            ++bytes_[i];
        benchmark::ClobberMemory();
    }
    // Displaces, then runs `frame`: the seconds it took.
    template <class F>
    double Frame(F&& frame)
    {
        Displace();
        const auto start = std::chrono::steady_clock::now();
        frame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    std::vector<unsigned char> bytes_;
};

} // namespace benchsupport
