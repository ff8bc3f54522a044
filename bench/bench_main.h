#pragma once
// The main of a benchmark whose fixture lives for the whole run: the fixture is made on first use
// and ended by `stop` before main returns. A function-local static fixture would be destroyed at
// exit after the process-wide caches it empties, which were first used after it was built.
#include <benchmark/benchmark.h>

#include <memory>

namespace benchsupport {

// The one fixture of type T, made on first use; Stop() ends it (main calls it after the runs).
template <class T>
class RunFixture {
public:
    static T& Get()
    {
        if (!Holder())
            Holder() = std::make_unique<T>();
        return *Holder();
    }
    static void Stop() { Holder().reset(); }

private:
    static std::unique_ptr<T>& Holder()
    {
        static std::unique_ptr<T> fixture;
        return fixture;
    }
};

} // namespace benchsupport

// BENCHMARK_MAIN, with `stop()` run after the benchmarks and before static destruction.
#define THV_BENCHMARK_MAIN(stop)                                                                    \
    int main(int argc, char** argv)                                                                 \
    {                                                                                               \
        benchmark::Initialize(&argc, argv);                                                         \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                     \
            return 1;                                                                               \
        benchmark::RunSpecifiedBenchmarks();                                                        \
        stop();                                                                                     \
        benchmark::Shutdown();                                                                      \
        return 0;                                                                                   \
    }
