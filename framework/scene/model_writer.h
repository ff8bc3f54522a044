#pragma once
// Writes model files (".msh" and ".tob", every format version) from vertices, faces, materials
// and frames held in memory; the sample-media tool and the tests build their files with it.
#include <string>
#include <vector>

#include "framework/scene/extension_frame.h"
#include "framework/scene/model_mesh.h"

namespace bren {

struct ModelFileMaterial {
    std::string name;
    std::string texture;
    D3DMATERIAL8 material{};
};

struct ModelFileSource {
    bool tob = false;
    BYTE version = 0; // bit 0 packed positions, 2 and 3 close with a bounding sphere
    DWORD fvf = kModelFvf;
    bool header = true;
    std::string name;
    std::vector<ModelFileMaterial> materials;
    std::vector<std::string> frameNames;          // tob: one per frame
    std::vector<std::vector<ModelVertex>> frames; // msh: exactly one
    std::vector<WORD> indices;                    // three per face
    std::vector<DWORD> faceMaterials;             // one per face
    bool sphereGiven = false; // else the sphere of all frames' positions is written
    D3DXVECTOR3 sphereCentre{0, 0, 0};
    float sphereRadius = 0;
};

// The file bytes; false with a reason when the source does not fit the format.
bool WriteModelFile(const ModelFileSource& source, std::vector<BYTE>& out, std::string& error);

struct ExtensionFrameSource {
    DWORD header = 0;
    DWORD extra = 0;
    std::vector<std::string> frameNames;
    // Node id and one transform per frame.
    std::vector<std::pair<DWORD, std::vector<ExtensionTransform>>> nodes;
};

bool WriteExtensionFrameFile(const ExtensionFrameSource& source, std::vector<BYTE>& out, std::string& error);

} // namespace bren
