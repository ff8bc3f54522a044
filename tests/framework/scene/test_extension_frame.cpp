/*
 * Writes extension frame files into memory, reads them back and checks the resulting nodes and
 * transforms. A file gives each node id one transform per frame; CExtensionFrames keeps these next
 * to scene nodes that it attaches to a parent. An animation key names two frames and a weight, and
 * UpdateNodes puts the blended matrix into each node. Source supplies the shared data, while File,
 * Read and List turn plain values into the objects under test.
 */
#include "framework/scene/extension_frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/exception.h"
#include "framework/scene/model_writer.h"
#include "tests/framework/scene/model_test_support.h"

namespace {

using namespace bren;

ExtensionTransform T(float x, float y, float z, float qx = 0, float qy = 0, float qz = 0, float qw = 1)
{
    return ExtensionTransform{x, y, z, D3DXQUATERNION(qx, qy, qz, qw)};
}

std::vector<BYTE> File(const ExtensionFrameSource& s)
{
    std::vector<BYTE> out;
    std::string error;
    EXPECT_TRUE(WriteExtensionFrameFile(s, out, error)) << error;
    return out;
}

ref_object<CExtensionFrames> Read(const std::vector<BYTE>& bytes, CTransformNode* parent = nullptr)
{
    // The stream is local and reads from the caller's bytes, so the constructor must take what it
    // needs before returning.
    CMemoryStream s(bytes.data(), DWORD(bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
    return ref_object<CExtensionFrames>(new CExtensionFrames(s, parent, "exmdef"));
}

// The sine and cosine of 45 degrees: a quaternion holds half the angle, so this pair stands for a
// turn of 90 degrees.
const float kHalf = std::sqrt(0.5f);

// Node 7 turns 90 degrees about y between frames 0 and 1 while moving from x 0 to x 2.
ExtensionFrameSource Source()
{
    ExtensionFrameSource s;
    s.extra = 0x55;
    // "stand" is used twice on purpose: the name map keeps the later frame, 2.
    s.frameNames = {"stand", "turn", "stand"};
    s.nodes = {{7, {T(0, 0, 0), T(2, 0, 0, 0, kHalf, 0, kHalf), T(1, 1, 1)}}, {3, {T(5, 0, 0), T(6, 0, 0), T(7, 0, 0)}}};
    return s;
}

ref_object<CAnimationList> List(const std::vector<AnimationFrame>& keys)
{
    auto* list = new CAnimationList();
    CAnimationEntry e;
    e.frames.reset(new AnimationFrame[keys.size()], true, DWORD(keys.size()), true);
    for (std::size_t i = 0; i < keys.size(); ++i)
        e.frames.get()[i] = keys[i];
    // The entry is copied into the list once its keys are filled in, and the returned reference
    // takes over the list.
    list->entries.push_back(e);
    return ref_object<CAnimationList>(list);
}

TEST(ExtensionFrames, ReadsNamesTransformsAndNamedNodes)
{
    auto f = Read(File(Source()));
    EXPECT_EQ(f->frameCount, 3u);
    EXPECT_EQ(f->extra, 0x55u);
    EXPECT_EQ(f->frameNames, (std::map<std::string, DWORD>{{"stand", 2}, {"turn", 1}}));
    ASSERT_EQ(f->nodes.size(), 2u);
    // The number in a node's name is the position of its record in the file, not its id, so id 7
    // gets 0.
    EXPECT_EQ(f->nodes.at(7)->GetName(), "exmdef0");
    EXPECT_EQ(f->nodes.at(3)->GetName(), "exmdef1");
    EXPECT_EQ(f->GetTransform(3, 2).x, 7.0f);
    // Three frames make 2 the last valid index. An unknown id raises the same exception as a bad
    // frame.
    EXPECT_THROW(f->GetTransform(3, 3), Common::CIndexOutOfBoundsException);
    EXPECT_THROW(f->GetTransform(4, 0), Common::CIndexOutOfBoundsException);
}

TEST(ExtensionFrames, RepeatedIdKeepsTheLaterRecord)
{
    ExtensionFrameSource s = Source();
    s.nodes.push_back({7, {T(9, 0, 0), T(9, 0, 0), T(9, 0, 0)}});
    auto f = Read(File(s));
    EXPECT_EQ(f->nodes.size(), 2u);
    EXPECT_EQ(f->GetTransform(7, 0).x, 9.0f);
    // The later record replaces the node as well as the transforms, hence the name with position
    // 2.
    EXPECT_EQ(f->nodes.at(7)->GetName(), "exmdef2");
}

TEST(ExtensionFrames, EqualFramesCopyHalfWayKeysSlerp)
{
    auto f = Read(File(Source()));
    // Same frame: exactly the transform whatever the weight.
    const D3DXMATRIX same = f->ComputeMatrix(7, 2, 2, 0.9f);
    D3DXMATRIX want;
    D3DXMatrixTranslation(&want, 1, 1, 1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(same.m[r][c], want.m[r][c]) << r << c;
    // Half way: 45 degrees about y at x = 1.
    const D3DXMATRIX mid = f->ComputeMatrix(7, 0, 1, 0.5f);
    // For row vectors a turn about y puts the cosine in _11, minus the sine in _13 and the sine in
    // _31. At 45 degrees sine and cosine are equal, so one value serves for the three.
    const float c45 = std::cos(3.14159265f / 4);
    EXPECT_NEAR(mid._11, c45, 1e-5f);
    EXPECT_NEAR(mid._13, -c45, 1e-5f);
    EXPECT_NEAR(mid._31, c45, 1e-5f);
    EXPECT_NEAR(mid._22, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(mid._41, 1.0f);
    EXPECT_FLOAT_EQ(mid._42, 0.0f);
}

TEST(ExtensionFrames, InstancesHaveTheirOwnNodes)
{
    auto file = Read(File(Source()));
    auto a = file->CreateInstance();
    auto b = file->CreateInstance();
    EXPECT_NE(a->nodes.at(7).get(), b->nodes.at(7).get());
    EXPECT_EQ(a->nodes.at(7)->GetName(), b->nodes.at(7)->GetName());
    // Instances share the transform arrays with the file and have separate nodes, so moving one
    // leaves the others in place.
    EXPECT_EQ(a->transforms.at(7).get(), file->transforms.at(7).get());
    auto list = List({{0, 2, 2}, {0.5f, 0, 1}});
    // Key 0 names frame 2 twice, so node 3 must land at x 7; the half-way key 1 would give 5.5.
    // Node 7 would be at x 1 either way.
    a->UpdateNodes(*list, 0, 0);
    EXPECT_EQ(a->nodes.at(7)->GetLocalMatrix()._41, 1.0f);
    EXPECT_EQ(a->nodes.at(3)->GetLocalMatrix()._41, 7.0f);
    EXPECT_EQ(b->nodes.at(7)->GetLocalMatrix()._41, 0.0f);
    // The list has one entry with two keys, so key 2 and then entry 1 are just out of range.
    EXPECT_THROW(a->UpdateNodes(*list, 0, 2), Common::CIndexOutOfBoundsException);
    EXPECT_THROW(a->UpdateNodes(*list, 1, 0), Common::CIndexOutOfBoundsException);
}

TEST(ExtensionFrames, AttachAndDetachFollowTheParent)
{
    TransformNodeRef root = CreateTransformNode("root", D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    {
        auto f = Read(File(Source()), root.get());
        ASSERT_EQ(root->GetChildren().size(), 2u);
        EXPECT_EQ(root->GetChildren()[0]->GetName(), "exmdef1"); // id 3 first
        f->DetachNodes();
        EXPECT_TRUE(root->GetChildren().empty());
        f->AttachNodes(root.get());
        EXPECT_EQ(root->GetChildren().size(), 2u);
    }
    // Leaving the block released the frames, which took their nodes off the parent.
    EXPECT_TRUE(root->GetChildren().empty());
}

TEST(ExtensionFrames, NoFramesWithNodesRaisesNull)
{
    ExtensionFrameSource s;
    // The node has an empty transform list and there are no frame names, so the frame count is 0.
    s.nodes = {{1, {}}};
    EXPECT_THROW(Read(File(s)), Common::CNullPointerException);
}

class ExtensionFrameFileTest : public modeltest::ModelTest {};

TEST_F(ExtensionFrameFileTest, LoadsThroughTheFileSource)
{
    Put("arm.exf", File(Source()));
    auto f = LoadExtensionFrames("arm.exf", nullptr, "exmdef");
    EXPECT_EQ(f->nodes.size(), 2u);
    const auto mark = Mark();
    EXPECT_THROW(LoadExtensionFrames("none.exf", nullptr, "exmdef"), Common::CException);
    EXPECT_NE(LogSince(mark).find("NotFound:none.exf"), std::string::npos);
}

} // namespace
