/*
 * Builds transform nodes from a file that stores one position and rotation per model frame for
 * each node id, and moves them along with the model's animation. The constructor fills two maps
 * under the same ids, the frame arrays and the nodes, and can attach the nodes at once.
 * UpdateNodes then resolves an animation key to two frames and a weight, and ComputeMatrix blends
 * those frames into each node's matrix. Instances share the frame arrays but own their nodes, so
 * one file can drive several models in different poses.
 */
#include "framework/scene/extension_frame.h"

#include <cstdio>

#include "framework/core/exception.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/io/stream_util.h"
#include "framework/scene/maths.h"

namespace bren {

namespace {

std::string NodeName(const std::string& prefix, DWORD k)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(k));
    return prefix + text;
}

} // namespace

CExtensionFrames::CExtensionFrames(CStream& stream, CTransformNode* parent, const std::string& prefix)
{
    DWORD header = 0;
    stream.ReadU32(header);
    stream.ReadU32(frameCount);
    for (DWORD i = 0; i < frameCount; ++i) {
        std::string name;
        // A short file must not spin through a huge count.
        if (!stream.ReadString32(name, 255))
            throw Common::CIndexOutOfBoundsException("out of Index");
        // A repeated name keeps its last index, while frameCount still counts both entries.
        frameNames[name] = i;
    }
    stream.ReadU32(extra);
    DWORD count = 0;
    stream.ReadU32(count);
    for (DWORD k = 0; k < count; ++k) {
        DWORD id = 0;
        if (!stream.ReadU32(id))
            throw Common::CIndexOutOfBoundsException("out of Index");
        // A file without frames is accepted only when it has no nodes either.
        if (frameCount == 0)
            throw Common::CNullPointerException("null");
        ref_object<ExtensionTransform> array;
        array.reset(new ExtensionTransform[frameCount](), true, frameCount, true);
        stream.Read(array.get(), frameCount * DWORD(sizeof(ExtensionTransform)));
        transforms[id] = array;
        // The name uses the node's position in the file, not its id: with prefix "arm", the third
        // node is "arm2" whatever its id.
        nodes[id] = CreateTransformNode(NodeName(prefix, k), bren::IdentityMatrix());
    }
    if (parent)
        AttachNodes(parent);
}

CExtensionFrames::~CExtensionFrames() { DetachNodes(); }

ref_object<CExtensionFrames> CExtensionFrames::CreateInstance() const
{
    auto* copy = new CExtensionFrames();
    copy->frameCount = frameCount;
    copy->extra = extra;
    copy->frameNames = frameNames;
    copy->transforms = transforms;
    // The new nodes are not attached here, even when this object's nodes are, so the copy needs
    // its own AttachNodes call.
    for (const auto& [id, node] : nodes)
        copy->nodes[id] = CreateTransformNode(node->GetName(), bren::IdentityMatrix());
    return ref_object<CExtensionFrames>(copy);
}

void CExtensionFrames::AttachNodes(CTransformNode* parent)
{
    for (const auto& entry : nodes)
        parent->AddChild(entry.second);
}

void CExtensionFrames::DetachNodes()
{
    for (const auto& entry : nodes)
        entry.second->Detach();
}

const ExtensionTransform& CExtensionFrames::GetTransform(DWORD id, DWORD frame) const
{
    auto it = transforms.find(id);
    if (it == transforms.end())
        throw Common::CIndexOutOfBoundsException("out of Index");
    return it->second[frame];
}

// With a equal to b the stored frame is used as it stands and t has no effect. Otherwise t runs
// from a to b: x values 10 and 18 with t 0.25 give 12.
D3DXMATRIX CExtensionFrames::ComputeMatrix(DWORD id, DWORD a, DWORD b, float t) const
{
    const ExtensionTransform& ta = GetTransform(id, a);
    D3DXVECTOR3 position(ta.x, ta.y, ta.z);
    D3DXQUATERNION rotation = ta.rotation;
    if (a != b) {
        const ExtensionTransform& tb = GetTransform(id, b);
        const D3DXVECTOR3 pa(ta.x, ta.y, ta.z), pb(tb.x, tb.y, tb.z);
        Vec3Lerp(&position, &pa, &pb, t);
        QuaternionSlerp(&rotation, &ta.rotation, &tb.rotation, t);
    }
    D3DXMATRIX r, m, out;
    MatrixRotationQuaternion(&r, &rotation);
    MatrixTranslation(&m, position.x, position.y, position.z);
    // Rotation comes first in the product, so the node turns about its own origin and is then
    // moved; the other order would swing the position around the parent's origin.
    MatrixMultiply(&out, &r, &m);
    return out;
}

void CExtensionFrames::UpdateNodes(const CAnimationList& list, DWORD animation, DWORD key)
{
    if (animation >= list.entries.size())
        throw Common::CIndexOutOfBoundsException("out of Index");
    const AnimationFrame k = list.entries[animation].frames[key];
    // Every node gets the same frame pair and weight, which keeps them in step with each other.
    for (const auto& [id, node] : nodes)
        node->SetMatrix(ComputeMatrix(id, k.poseFrom, k.poseTo, k.weight));
}

ref_object<CExtensionFrames> LoadExtensionFrames(const std::string& fileName, CTransformNode* parent,
                                                 const std::string& prefix)
{
    StreamRef stream = CD3D8::GetInstance().OpenFile(fileName);
    // The check has to come before the stream is dereferenced below.
    ThrowIfNotFound(stream, fileName);
    return ref_object<CExtensionFrames>(new CExtensionFrames(*stream, parent, prefix));
}

} // namespace bren
