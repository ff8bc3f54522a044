// The visual caches on the recording device over the sample media: the Mesh keys and the shared
// Animation list, ClearMeshCache with models still handed out, the extension frame instances,
// and the start-up set-up with "rrpl.tbl".
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/exception.h"
#include "tests/game/world/visual/visual_fixture.h"

namespace {

using visualtest::VisualTest;

class VisualCacheTest : public VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        ASSERT_TRUE(StartDevice(false)) << Log();
        // The device has to be started first: StartDevice mounts the boot archive, and
        // InitVisualCaches throws when "rrpl.tbl" cannot be found. The base class's TearDown
        // empties the caches and the name table again.
        thv::InitVisualCaches();
    }
};

TEST_F(VisualCacheTest, StartUpNamesTheCachesAndOpensTheNameTable)
{
    EXPECT_EQ(thv::GetMeshCache().GetName(), "Mesh");
    EXPECT_EQ(thv::GetMeshCache().GetCapacity(), 100u);
    EXPECT_TRUE(thv::GetMeshCache().HasLoader());
    EXPECT_EQ(thv::GetAnimationCache().GetName(), "Animation");
    EXPECT_EQ(thv::GetAnimationCache().GetCapacity(), 100u);
    // Lists reach this cache as a side effect of loading a model with an animation, as the next
    // test shows.
    EXPECT_FALSE(thv::GetAnimationCache().HasLoader());
    EXPECT_EQ(thv::GetExtensionFrameCache().GetName(), "ExtensionFrame");
    EXPECT_EQ(thv::GetExtensionFrameCache().GetCapacity(), 100u);
    EXPECT_TRUE(thv::GetExtensionFrameCache().HasLoader());
    EXPECT_EQ(Opens("rrpl.tbl"), 1);
    EXPECT_EQ(thv::GetNameReplaceTable().Count(), 3);
    // All three names give the same result. A folder may be written with either slash, and neither
    // folder nor extension is left in the answer.
    EXPECT_EQ(thv::ResolveReplacedName("capsule_hero.mta"), "capsule");
    EXPECT_EQ(thv::ResolveReplacedName("model\\capsule_b.mta"), "capsule");
    EXPECT_EQ(thv::ResolveReplacedName("model/capsule.mta"), "capsule");
}

TEST_F(VisualCacheTest, MeshKeysAreModelAndAnimationAndTheAnimationListIsShared)
{
    // The twin has the same bytes under another name, so its Mesh key differs while the animation
    // name stays the same.
    PutFile("model/twin.tob", SampleBytes("model/capsule.tob"));
    bren::CModel plain = thv::GetCachedModel("model/capsule.tob", "");
    EXPECT_TRUE(plain.animationList.empty());
    EXPECT_EQ(thv::GetAnimationCache().Count(), 0u) << "a list without animations is not kept";

    bren::CModel animated = thv::GetCachedModel("model/capsule.tob", "model/capsule.mta");
    ASSERT_TRUE(animated.animationList);
    EXPECT_EQ(animated.animationList->entries.at(0).name, "sway");
    EXPECT_EQ(thv::GetMeshCache().Count(), 2u) << "same model, other animation: another entry";
    // One open for the plain model and one for the animated one: the second request misses because
    // its key includes the animation.
    EXPECT_EQ(Opens("model/capsule.tob"), 2);
    EXPECT_EQ(Opens("model/capsule.mta"), 1);
    ASSERT_TRUE(thv::GetAnimationCache().Find("model/capsule.mta"));

    bren::CModel twin = thv::GetCachedModel("model/twin.tob", "model/capsule.mta");
    // Comparing addresses, not contents, proves that both models hold the very same list.
    EXPECT_EQ(twin.animationList.get(), animated.animationList.get());
    EXPECT_EQ(Opens("model/capsule.mta"), 1) << "the list came from the Animation cache";
    ASSERT_TRUE(twin.mesh);

    // Hits hand out copies: shared mesh and list, materials of their own.
    bren::CModel again = thv::GetCachedModel("model/capsule.tob", "model/capsule.mta");
    // A hit opens nothing, so the count stays at the 2 reached above.
    EXPECT_EQ(Opens("model/capsule.tob"), 2);
    EXPECT_EQ(again.mesh.get(), animated.mesh.get());
    again.SetMaterialParam(7, -1);
    // A fresh fetch shows whether the change to `again` leaked into the cached entry's materials.
    EXPECT_NE(thv::GetCachedModel("model/capsule.tob", "model/capsule.mta").materials[0].order, 7);
}

TEST_F(VisualCacheTest, ClearingTheMeshCacheReloadsWhileHandedOutModelsStayUsable)
{
    bren::CModel before = thv::GetCachedModel("model/box.msh", "");
    ASSERT_TRUE(before.mesh) << Log();
    thv::ClearMeshCache();
    EXPECT_EQ(thv::GetMeshCache().Count(), 0u);
    bren::CModel after = thv::GetCachedModel("model/box.msh", "");
    EXPECT_EQ(Opens("model/box.msh"), 2);
    // `before` keeps the old mesh alive, so its address cannot be reused and a different pointer
    // does mean a second mesh.
    EXPECT_NE(after.mesh.get(), before.mesh.get());
    thv::ClearVisualCaches();
    // The first copy still holds its mesh, buffers and texture.
    const BYTE* vertices = before.GetVertices(0);
    ASSERT_NE(vertices, nullptr);
    float x = 0;
    // The first float of the first vertex is copied out of the raw bytes, which avoids reading
    // them through a cast pointer.
    std::memcpy(&x, vertices, sizeof x);
    EXPECT_EQ(x, 0.5f);
    // Gives back the access that GetVertices took.
    before.ReleaseVertices(0, false);
    EXPECT_NE(before.materials[0].texture.GetTexture(), nullptr);
}

TEST_F(VisualCacheTest, LoadErrorsPassThroughAndLeaveNoEntry)
{
    EXPECT_THROW(thv::GetCachedModel("model/none.msh", ""), bren::Common::CException);
    EXPECT_NE(Log().find("NotFound:model/none.msh\n"), std::string::npos) << Log();
    // The failed load must not leave an empty model behind that a later request would take for a
    // hit.
    EXPECT_EQ(thv::GetMeshCache().Count(), 0u);
    EXPECT_THROW(thv::GetCachedExtensionFrames("model/none.exf"), bren::Common::CException);
    EXPECT_EQ(thv::GetExtensionFrameCache().Count(), 0u);
    // The Animation cache has no loader: a miss is empty.
    EXPECT_TRUE(thv::GetAnimationCache().Get("model/capsule.mta").empty());
}

TEST_F(VisualCacheTest, ExtensionFramesAreLoadedOnceAndHandedOutAsNewInstances)
{
    auto a = thv::GetCachedExtensionFrames("model/capsule.exf");
    auto b = thv::GetCachedExtensionFrames("model/capsule.exf");
    EXPECT_EQ(Opens("model/capsule.exf"), 1);
    ASSERT_EQ(a->nodes.size(), 1u);
    // The file was opened once, yet each call builds its own object.
    EXPECT_NE(a.get(), b.get());
    // One node, found under 1: the container is looked up by key, not by position from zero.
    EXPECT_NE(a->nodes.at(1).get(), b->nodes.at(1).get()) << "each visual poses its own nodes";
    EXPECT_EQ(a->transforms.at(1).get(), b->transforms.at(1).get()) << "the frames are shared";
    thv::ClearVisualCaches();
    EXPECT_EQ(thv::GetExtensionFrameCache().Count(), 0u);
    // With the cache empty, only the two instances still hold the shared frames, and both must
    // read them alike.
    EXPECT_EQ(a->GetTransform(1, 0).x, b->GetTransform(1, 0).x);
}

TEST_F(VisualCacheTest, ClearVisualCachesEmptiesAllThree)
{
    thv::GetCachedModel("model/capsule.tob", "model/capsule.mta");
    thv::GetCachedExtensionFrames("model/capsule.exf");
    // One model and one extension frame file make three entries, because the model load also
    // stores its animation list.
    ASSERT_EQ(thv::GetMeshCache().Count() + thv::GetAnimationCache().Count() +
                  thv::GetExtensionFrameCache().Count(),
              3u);
    thv::ClearVisualCaches();
    EXPECT_EQ(thv::GetMeshCache().Count() + thv::GetAnimationCache().Count() +
                  thv::GetExtensionFrameCache().Count(),
              0u);
    EXPECT_EQ(thv::GetMeshCache().GetName(), "Mesh") << "the set-up stays";
    thv::GetCachedModel("model/capsule.tob", "model/capsule.mta");
    // The second open proves that the list was really dropped, not just hidden from the count.
    EXPECT_EQ(Opens("model/capsule.mta"), 2);
}

// Derives straight from VisualTest, so the tests themselves call InitVisualCaches and can choose
// what is mounted.
class VisualStartUpTest : public VisualTest {};

TEST_F(VisualStartUpTest, AMissingOrDamagedNameTableEndsTheSetUp)
{
    // The second argument leaves out the boot archive, the mount that carries "rrpl.tbl".
    ASSERT_TRUE(StartDevice(false, false)) << Log();
    std::size_t mark = Mark();
    EXPECT_THROW(thv::InitVisualCaches(), bren::Common::CException);
    EXPECT_EQ(LogSince(mark), "NotFound:rrpl.tbl\n");
    // The memory files are mounted first, so this file is now found but its content is not a valid
    // table. The first failure must not stop a second attempt from looking again.
    PutFile("rrpl.tbl", "tbl");
    mark = Mark();
    // A try block instead of EXPECT_THROW, because the message is checked too.
    try {
        thv::InitVisualCaches();
        ADD_FAILURE() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("Failed Load:rrpl.tbl"), std::string::npos) << e.what();
    }
    EXPECT_NE(LogSince(mark).find("Failed Load:rrpl.tbl\n"), std::string::npos) << LogSince(mark);
    // A failed load leaves the table empty, not partly filled.
    EXPECT_EQ(thv::GetNameReplaceTable().Count(), 0);
}

} // namespace
