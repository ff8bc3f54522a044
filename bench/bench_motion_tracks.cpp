// Motion command tracks: one frame of track runs for 40 characters whose motions carry 30
// tracks of mixed command kinds, against the same number of plain virtual calls on the same
// targets (the least a run could cost); and loading a behaviour file against reading its
// table directory alone (CMtaTable).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/scene/mta_table.h"
#include "game/world/motion/behavior_file.h"
#include "tests/game/world/motion/motion_fixture.h"

namespace {

// The load per iteration: 40 characters with 30 tracks each make 1200 direct calls in the
// baseline. The ten motions are shared, four characters to each, and every motion is 60 frames
// long.
constexpr int kCharacters = 40;
constexpr int kMotions = 10;
constexpr int kTracks = 30;
constexpr int kFrames = 60;

// Counts what it receives; answers no transition.
class CCountingTarget : public thv::CInputInterface {
public:
    // Motion index, frame and the name in current together say where the character is; Targets
    // sets them to agree with the motions built by File.
    std::int32_t motion = 0;
    std::uint16_t frame = 0;
    // Raised by the command methods below and read after the timed loop to report the calls per
    // frame.
    std::uint64_t calls = 0;
    bren::CAnimationEntry current;

    std::int32_t GetMotionIndex() override { return motion; }
    std::uint16_t GetMotionFrame() override { return frame; }
    const bren::CAnimationEntry* GetMotionName() override { return &current; }
    std::int32_t ApplyRethink() override { return 0; }
    // Double dispatch: the target passes itself to the action, which can then call the command
    // methods below. AcceptFirst leads to Execute and AcceptSecond to Idle.
    std::int32_t AcceptFirst(std::uint8_t flags, thv::CBehaviorAction& key) override { return key.Execute(flags, *this); }
    std::int32_t AcceptSecond(std::uint8_t flags, thv::CBehaviorAction& key) override { return key.Idle(flags, *this); }
    void RestartMotionTracks() override {}
    void Translate(const D3DXVECTOR3&) override { ++calls; }
    void AddRotation(float) override { ++calls; }
    void SetVisible(std::uint8_t) override { ++calls; }
    void SetGravityRate(float) override { ++calls; }
    void Shake(std::uint8_t) override { ++calls; }
    void PlayMotionEffect(std::uint8_t) override { ++calls; }
    void PlayMotionSound(const bren::CAnimationEntry*, std::uint8_t) override { ++calls; }
    // Counted like the other commands; returning 0 means no transition, so the character stays in
    // its motion.
    std::int32_t TryAttack(std::uint8_t, const thv::CNameListKeyValue&, std::uint8_t, std::uint8_t, std::uint8_t) override
    {
        ++calls;
        return 0;
    }
    std::int32_t TryLand(std::uint8_t, const thv::CNameListKeyValue&) override
    {
        ++calls;
        return 0;
    }
    const thv::CAttackHitRecord* FindHitDefinition(const bren::CAnimationEntry*, std::uint8_t) override
    {
        ++calls;
        return nullptr;
    }
};

// One key per frame over the half-open span from..to: ByteKeys(10, 20, 0) gives ten keys, at
// frames 10 to 19, all with value 0.
std::vector<std::pair<std::uint16_t, std::uint8_t>> ByteKeys(int from, int to, std::uint8_t v)
{
    std::vector<std::pair<std::uint16_t, std::uint8_t>> k;
    for (int f = from; f < to; ++f)
        k.push_back({std::uint16_t(f), v});
    return k;
}

// Ten kinds, three tracks of each per motion: movement on every frame, state keys over spans,
// lists, and name-list windows.
motiontest::Bytes Column(int kind)
{
    using namespace motiontest;
    // Callers pass t + m, up to 29 + 9 = 38, so the kind is reduced to 0..9 here.
    switch (kind % 10) {
    case 0: {
        // The last argument of ColumnHead is the number of keys and must match what is appended
        // after it: 60 here, 2 for Hit and PlaySE, 1 for Effect. Each key begins with its 16-bit
        // frame.
        Bytes b = ColumnHead("Translation", 0, {5, 5, 5}, kFrames);
        for (int f = 0; f < kFrames; ++f) {
            Put16(b, std::uint16_t(f));
            PutFloat(b, 0.0f);
            PutFloat(b, 0.0f);
            PutFloat(b, -0.1f);
        }
        return b;
    }
    case 1:
        return FloatColumn("AddRotation", {{3, 5.0f}, {4, 5.0f}, {30, -5.0f}});
    case 2:
        return ByteColumn("Hidden", ByteKeys(10, 20, 0));
    case 3:
        return FloatColumn("GravityRate", {{5, 0.5f}, {6, 0.5f}, {7, 0.5f}});
    case 4: {
        // A list column: each key holds its frame, a count, then that many bytes. Here both keys,
        // at frames 12 and 24, list two entries, 0 and 1.
        Bytes b = ColumnHead("Hit", 1, {2}, 2);
        for (int f : {12, 24}) {
            Put16(b, std::uint16_t(f));
            Put16(b, 2);
            b.push_back(0);
            b.push_back(1);
        }
        return b;
    }
    case 5: {
        Bytes b = ColumnHead("PlaySE", 1, {2}, 2);
        for (int f : {12, 40}) {
            Put16(b, std::uint16_t(f));
            Put16(b, 1);
            b.push_back(3);
        }
        return b;
    }
    case 6: {
        std::vector<std::pair<std::uint16_t, std::string>> keys;
        // The window is open on each frame from 20 to 39, so the same text is repeated in 20 keys.
        for (int f = 20; f < 40; ++f)
            keys.push_back({std::uint16_t(f), "swdA0_1:swdA0_2"});
        return TextColumn("AttackA", keys);
    }
    case 7:
        return ByteColumn("Shake", {{12, 2}});
    case 8: {
        Bytes b = ColumnHead("Effect", 1, {2}, 1);
        Put16(b, 12);
        Put16(b, 1);
        b.push_back(0);
        return b;
    }
    default: {
        std::vector<std::pair<std::uint16_t, std::string>> keys;
        for (int f = 40; f < kFrames; ++f)
            keys.push_back({std::uint16_t(f), "land"});
        return TextColumn("Land", keys);
    }
    }
}

// Built once, on first use, and kept until the process ends. The memory streams of the load
// benchmarks are opened on these bytes.
const motiontest::Bytes& File()
{
    static const motiontest::Bytes bytes = [] {
        std::vector<std::string> names;
        std::vector<std::pair<std::string, std::vector<motiontest::Bytes>>> rows;
        for (int m = 0; m < kMotions; ++m) {
            names.push_back("motion" + std::to_string(m));
            std::vector<motiontest::Bytes> columns;
            // Thirty consecutive numbers contain each kind exactly three times, so all motions
            // carry the same mix. Adding m only shifts the order: motion 0 starts with kind 0,
            // motion 3 with kind 3.
            for (int t = 0; t < kTracks; ++t)
                columns.push_back(Column(t + m));
            rows.push_back({names.back(), columns});
        }
        return motiontest::BehaviorFile(names, rows);
    }();
    return bytes;
}

// Registers the commands before loading, once per process, and hands out references to the one
// shared set.
thv::BehaviorSetRef Set()
{
    static const thv::BehaviorSetRef set = [] {
        thv::RegisterBehaviorCommands();
        return thv::LoadBehaviorSet(*mtatest::MemoryStream(File()), "bench.mta");
    }();
    return set;
}

// Character i plays motion i % 10 from frame (i * 7) % 60; character 9, for example, starts at 63
// % 60 = 3. As 7 and 60 share no factor, the 40 characters start on 40 different frames, which
// spreads the keys over every measured frame.
std::vector<CCountingTarget> Targets()
{
    std::vector<CCountingTarget> targets(kCharacters);
    for (int i = 0; i < kCharacters; ++i) {
        targets[i].motion = i % kMotions;
        targets[i].frame = std::uint16_t((i * 7) % kFrames);
        // Must equal the name File gives to the motion with this index.
        targets[i].current.name = "motion" + std::to_string(i % kMotions);
    }
    return targets;
}

// One game frame: every character's run, then every character one frame on.
void BM_TrackRunFrame(benchmark::State& state)
{
    thv::BehaviorSetRef set = Set();
    // Made outside the timed loop and taken by reference inside it, so frames and counters carry
    // on from one iteration to the next.
    std::vector<CCountingTarget> targets = Targets();
    for (auto _ : state) {
        for (CCountingTarget& t : targets) {
            benchmark::DoNotOptimize(set->Run(t));
            // Wraps from frame 59 to 0, so the motions repeat for as long as the benchmark runs.
            t.frame = std::uint16_t((t.frame + 1) % kFrames);
        }
    }
    std::uint64_t calls = 0;
    for (const CCountingTarget& t : targets)
        calls += t.calls;
    // An average over all iterations, as the number of calls varies with the frames the characters
    // are on.
    state.counters["calls/frame"] = double(calls) / double(state.iterations());
}
BENCHMARK(BM_TrackRunFrame);

// Baseline: the same characters, one virtual call per track and no lookups.
void BM_DirectCallsFrame(benchmark::State& state)
{
    std::vector<CCountingTarget> targets = Targets();
    // Base class pointers, so that the calls go through virtual dispatch as in a track run. They
    // point into targets, which must not be resized while they are used.
    std::vector<thv::CInputInterface*> order;
    for (CCountingTarget& t : targets)
        order.push_back(&t);
    const D3DXVECTOR3 v(0.0f, 0.0f, -0.1f);
    for (auto _ : state) {
        for (thv::CInputInterface* t : order)
            for (int k = 0; k < kTracks; ++k)
                t->Translate(v);
        // Makes the compiler treat the counters as read, so the calls' effects cannot be optimised
        // away.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectCallsFrame);

void BM_LoadBehaviorSet(benchmark::State& state)
{
    // Called for its side effect: the commands are registered, and the file is built, before
    // timing starts.
    Set();
    const motiontest::Bytes& bytes = File();
    for (auto _ : state) {
        // Reading moves the stream's position, so each iteration opens a new one over the same
        // bytes.
        bren::CMemoryStream s(bytes.data(), DWORD(bytes.size()), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
        benchmark::DoNotOptimize(thv::LoadBehaviorSet(s, "bench.mta"));
    }
    // Uses the same byte count as the table baseline, so the two throughputs can be compared
    // directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_LoadBehaviorSet);

// Baseline: the table directory of the same file, read by CMtaTable alone.
void BM_ReadMtaTable(benchmark::State& state)
{
    // Fetched before the loop, so that building the file on first use is not timed.
    const motiontest::Bytes& bytes = File();
    for (auto _ : state) {
        bren::CMemoryStream s(bytes.data(), DWORD(bytes.size()), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
        bren::CMtaTable table(s);
        benchmark::DoNotOptimize(table.GetRowCount());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_ReadMtaTable);

} // namespace

BENCHMARK_MAIN();
