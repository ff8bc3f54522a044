#pragma once
// Extension frames: transform nodes whose matrices follow a frame-animated model. A file gives
// every node one position and rotation per model frame; a key of the model's animation list
// sets each node from its two frames and weight.
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "framework/scene/animation_list.h"
#include "framework/scene/transform_node.h"

namespace bren {

// One frame of one node (28 bytes in the file).
struct ExtensionTransform {
    float x, y, z;
    D3DXQUATERNION rotation;
};
static_assert(sizeof(ExtensionTransform) == 28);

class CExtensionFrames {
public:
    // Reads the file; with a parent the nodes are attached to it. Nodes are named prefix + k.
    CExtensionFrames(CStream& stream, CTransformNode* parent, const std::string& prefix);
    ~CExtensionFrames();
    CExtensionFrames(const CExtensionFrames&) = delete;
    CExtensionFrames& operator=(const CExtensionFrames&) = delete;

    // Shares the transforms; nodes of its own with the same names and identity matrices.
    ref_object<CExtensionFrames> CreateInstance() const;
    void AttachNodes(CTransformNode* parent);
    void DetachNodes();
    // Index exception for a frame at or above the frame count or an unknown id.
    const ExtensionTransform& GetTransform(DWORD id, DWORD frame) const;
    D3DXMATRIX ComputeMatrix(DWORD id, DWORD a, DWORD b, float t) const;
    void UpdateNodes(const CAnimationList& list, DWORD animation, DWORD key);

    DWORD frameCount = 0;
    DWORD extra = 0;
    std::map<std::string, DWORD> frameNames;
    std::map<DWORD, ref_object<ExtensionTransform>> transforms;
    std::map<DWORD, TransformNodeRef> nodes;

private:
    CExtensionFrames() = default;
};

// Opens the file through the device's file source ("NotFound:<name>" and an exception when
// missing).
ref_object<CExtensionFrames> LoadExtensionFrames(const std::string& fileName, CTransformNode* parent,
                                                 const std::string& prefix);

} // namespace bren
