// One frame of scenery queries on the sample yard (sample/cr/map.cr) with two dynamic doors:
// 60 moves on the ground, 60 ground tests and 20 lines of sight. Argument 0 asks the geography
// set; argument 1 makes the same queries on the pieces' collision grids directly (the set's
// overhead is the difference).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/io/archive.h"
#include "game/resource/media.h"
#include "game/world/geography/geography_model.h"
#include "game/world/geography/geography_set.h"
#include "platform/d3d8/d3d8_recording.h"
#include "platform/win32/module.h"
#include "tests/game/world/geography/geo_mover.h"
#include "tests/support/test_support.h"
#include "bench/sample_yard.h"

namespace {

using namespace bren;

// The meaning of b depends on the list: in moves it is a displacement from a, in sights it is the
// far end point, and in grounds it is zero and unread.
struct Query {
    D3DXVECTOR3 a, b;
};

// Start fills the scenery and query lists once, and both frame methods then read the same lists,
// so their timings compare like with like. Stop has to run while the object is still alive,
// because the destructor alone would release the set and root only after the device should already
// be gone.
struct Yard {
    thvtest::TempDir dir;
    TransformNodeRef root;
    std::unique_ptr<thv::CGeographySet> set;
    std::vector<Query> moves, grounds, sights;

    bool Start()
    {
        if (!benchyard::StartRecordingDevice(dir))
            return false;
        ref_object<CArchive> archive(new CArchive());
        if (!archive->Load((thvtest::SampleMedia() / "cr" / "map.cr").string()))
            return false;
        // One provider object serves both the device's file source and the mount list.
        ProviderRef provider(archive);
        CD3D8::GetInstance().fileSource = provider;
        thv::GetMountList()->Add(provider);

        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        root = CreateTransformNode("root", identity);
        set.reset(new thv::CGeographySet(root, "yard", thv::GEO_ALL));
        auto piece = [&](std::int32_t id, const char* src, std::uint8_t collision, D3DXVECTOR3 pos) {
            benchyard::AddPiece(*set, id, src, collision, pos);
        };
        piece(1, "yard_floor", thv::GEO_FIXED, {0, 0, 0});
        piece(2, "yard_walls", thv::GEO_FIXED, {0, 0, 0});
        piece(3, "yard_ramp", thv::GEO_STATIC, {2, 0, 2});
        piece(4, "yard_door", thv::GEO_DYNAMIC, {0, 0, 12.25f});
        piece(5, "yard_door", thv::GEO_DYNAMIC, {-6, 0, -4});
        set->Finish();
        // Door 5 is turned off the axes, so bringing a query into its space needs a real rotation
        // and not just an offset.
        set->Find(5)->GetNode()->SetOrientation(nullptr, D3DXVECTOR3(1, 0, 0.4f), D3DXVECTOR3(0, 1, 0));

        // The fixed seed gives both arguments the same queries. Braced lists are evaluated left to
        // right, so adding or reordering a draw changes every query after it.
        std::mt19937 random(29);
        std::uniform_real_distribution<float> place(-11.0f, 11.0f), step(-0.3f, 0.3f), height(0.3f, 2.5f);
        // The start height of 0.5 equals the sphere radius used by both frame methods, so the
        // sphere's lowest point begins at y 0. Each step covers at most 0.3 along x and z.
        for (int i = 0; i < 60; ++i)
            moves.push_back({{place(random), 0.5f, place(random)}, {step(random), 0, step(random)}});
        // Heights run from 1.3 to 3.5, since 1 is added to a draw between 0.3 and 2.5.
        for (int i = 0; i < 60; ++i)
            grounds.push_back({{place(random), height(random) + 1, place(random)}, {0, 0, 0}});
        for (int i = 0; i < 20; ++i)
            sights.push_back({{place(random), 1, place(random)}, {place(random), 1, place(random)}});
        return true;
    }

    void Stop()
    {
        // The order matters: the set goes before the root node it was built on, then the cached
        // models, and only then the file source, the device and its recording backend.
        set.reset();
        root.release();
        thv::ClearGeographyModelCache();
        CD3D8::GetInstance().fileSource.release();
        CD3D8::GetInstance().Terminate();
        platform::d3d::UninstallRecordingBackend();
        platform::SetInstallRoot("");
    }

    // The result counts grounded moves, ground tests that hit and clear sights, so it is at most
    // 60 + 60 + 20 = 140. Returning it gives the benchmark a value to keep, so the queries can't
    // be optimized away.
    int FrameThroughSet()
    {
        int hits = 0;
        for (const Query& q : moves) {
            geotest::Mover mover(q.a, q.b, 0.5f);
            hits += set->MoveMoverOnGround(mover).ground.IsSet() ? 1 : 0;
        }
        for (const Query& q : grounds) {
            CSphereSweep record;
            record.position = q.a;
            hits += set->TestGround(record, nullptr) ? 1 : 0;
        }
        for (const Query& q : sights)
            hits += set->IsSightClear(q.a, q.b, false) ? 1 : 0;
        return hits;
    }

    // The same work on the grids, with the dynamic pieces' inverse matrices taken per query.
    int FrameOnGrids()
    {
        int hits = 0;
        // Visits the pieces that have a grid for this kind and stops at the first callback that
        // returns true, which also becomes the result. Callbacks that must see every piece
        // therefore return false.
        auto each = [&](std::uint32_t kind, auto&& f) {
            for (const auto& [id, piece] : set->GetPieces()) {
                CCollisionGrid* grid = piece->GetLayer(kind);
                if (!grid)
                    continue;
                if (!piece->IsDynamic()) {
                    // A null node means the query's world coordinates go to this grid unchanged.
                    if (f(*grid, nullptr))
                        return true;
                } else if (f(*grid, piece->GetNode().get())) {
                    return true;
                }
            }
            return false;
        };
        // Positions pass true for point and movements pass false, because a displacement must be
        // rotated with the piece but not shifted by its position.
        auto local = [](CTransformNode* node, const D3DXVECTOR3& p, bool point) {
            D3DXVECTOR3 out = p;
            if (node)
                node->InverseTransformVector(&out, p, point);
            return out;
        };
        for (const Query& q : moves) {
            CSphereSweep record;
            record.position = q.a;
            record.movement = q.b;
            record.radius = 0.5f;
            record.flags = SWEEP_FIND_GROUND;
            each(thv::GEO_MOVE, [&](CCollisionGrid& grid, CTransformNode* node) {
                // Each piece gets a fresh copy in its own space, so one piece's changes to
                // position or movement never reach the next. Only the ground is carried over, and
                // the next piece starts from it.
                CSphereSweep r = record;
                r.position = local(node, record.position, true);
                r.movement = local(node, record.movement, false);
                r.Move(grid);
                record.ground = r.ground;
                return false;
            });
            hits += record.ground.IsSet() ? 1 : 0;
        }
        for (const Query& q : grounds) {
            CSphereSweep record;
            record.position = q.a;
            each(thv::GEO_MOVE, [&](CCollisionGrid& grid, CTransformNode* node) {
                CSphereSweep r = record;
                r.position = local(node, record.position, true);
                grid.FindGround(r);
                record.ground = r.ground;
                return false;
            });
            hits += record.ground.IsSet() ? 1 : 0;
        }
        for (const Query& q : sights) {
            // Raising only the start is enough: the movement is still b - a, so the whole ray runs
            // level at 1 + 0.5 = 1.5.
            const D3DXVECTOR3 from(q.a.x, q.a.y + 0.5f, q.a.z), move = q.b - q.a;
            // True from the walk means some piece blocked the ray, hence the inverted count:
            // blocked adds 0, clear adds 1. The first blocking piece ends the search.
            hits += each(thv::GEO_SIGHT, [&](CCollisionGrid& grid, CTransformNode* node) {
                CRaySweep ray;
                ray.origin = local(node, from, true);
                ray.movement = local(node, move, false);
                return ray.Cast(grid, nullptr, nullptr, true);
            }) ? 0 : 1;
        }
        return hits;
    }
};

void BM_GeographyFrame(benchmark::State& state)
{
    // Loading and query generation happen before the timed loop, so only the frames are measured.
    Yard yard;
    if (!yard.Start()) {
        state.SkipWithError("the sample yard did not load");
        return;
    }
    const bool direct = state.range(0) == 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(direct ? yard.FrameOnGrids() : yard.FrameThroughSet());
    yard.Stop();
}
BENCHMARK(BM_GeographyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
