/*
 * Turns a model or a set of extension frames held in memory into the bytes of its file. Both
 * writers empty the output, check the whole source and only then append fields in file order, so a
 * rejected source leaves no bytes and a reason in the error string. Numbers go out as they lie in
 * memory, strings as a 32-bit length and then their bytes without a terminator.
 */
#include "framework/scene/model_writer.h"

#include <cstring>

#include "platform/d3dx/d3dx_mesh.h"

namespace bren {

namespace {

void Put(std::vector<BYTE>& out, const void* p, std::size_t n)
{
    const auto* b = static_cast<const BYTE*>(p);
    out.insert(out.end(), b, b + n);
}

template <class T>
void PutValue(std::vector<BYTE>& out, T v)
{
    Put(out, &v, sizeof v);
}

void PutString(std::vector<BYTE>& out, const std::string& s)
{
    PutValue(out, DWORD(s.size()));
    Put(out, s.data(), s.size());
}

} // namespace

bool WriteModelFile(const ModelFileSource& src, std::vector<BYTE>& out, std::string& error)
{
    out.clear();
    auto fail = [&error](const std::string& why) {
        error = why;
        return false;
    };
    if (src.version > 3)
        return fail("version above 3");
    if (src.fvf != kModelFvf)
        return fail("vertex format other than 0x142");
    // Must come before the vertex count is taken from frame 0, which has to exist by then.
    if (src.frames.empty() || (!src.tob && src.frames.size() != 1))
        return fail(src.tob ? "no frames" : "a static model has exactly one frame");
    if (src.tob && src.frameNames.size() != src.frames.size())
        return fail("one frame name per frame");
    // Frame 0 sets the one vertex count of the file, stored as a WORD; no frame carries its own.
    const std::size_t vc = src.frames[0].size();
    if (vc > 0xFFFF)
        return fail("more than 65535 vertices");
    for (const auto& f : src.frames)
        if (f.size() != vc)
            return fail("frames differ in vertex count");
    if (src.indices.size() % 3 != 0 || src.indices.size() / 3 != src.faceMaterials.size())
        return fail("three indices and one material per face");
    if (src.faceMaterials.size() > 0xFFFF)
        return fail("more than 65535 faces");
    // With no vertices any index fails here, so such a model cannot have faces either.
    for (WORD i : src.indices)
        if (i >= vc)
            return fail("index " + std::to_string(i) + " not below the vertex count");
    for (DWORD m : src.faceMaterials)
        if (m >= src.materials.size())
            return fail("face material " + std::to_string(m) + " not below the material count");
    auto tooLong = [](const std::string& s) { return s.size() > 255; };
    if (tooLong(src.name))
        return fail("name longer than 255 bytes");
    for (const auto& m : src.materials)
        if (tooLong(m.name) || tooLong(m.texture))
            return fail("material or texture name longer than 255 bytes");
    for (const auto& n : src.frameNames)
        if (tooLong(n))
            return fail("frame name longer than 255 bytes");

    // The tag fills the low three bytes and the version the top one: version 3 of an animated
    // model gives 0x03626F74. Without the header neither version nor vertex format is stored, so a
    // reader has to know both.
    if (src.header) {
        PutValue(out, DWORD((src.tob ? kModelTagTob : kModelTagMsh) | (DWORD(src.version) << 24)));
        PutValue(out, src.fvf);
    }
    PutString(out, src.name);
    PutValue(out, DWORD(src.materials.size()));
    for (const auto& m : src.materials) {
        PutString(out, m.name);
        PutString(out, m.texture);
        Put(out, &m.material, sizeof m.material);
    }
    PutValue(out, WORD(vc));
    if (src.tob) {
        PutValue(out, DWORD(src.frames.size()));
        for (const auto& n : src.frameNames)
            PutString(out, n);
    }
    // Versions 1 and 3 store colour, u and v once, from frame 0, so differing values in later
    // frames are lost. The 12 bytes start at diffuse and run on through u and v. Ten vertices in
    // two frames take 120 + 120 bytes instead of 480.
    if (src.version & 1) {
        for (const auto& v : src.frames[0])
            Put(out, &v.diffuse, 12);
        for (const auto& f : src.frames)
            for (const auto& v : f) {
                // 1.5 becomes 6144, while 100 is clamped and becomes 32767.
                PutValue(out, EncodePacked(v.x));
                PutValue(out, EncodePacked(v.y));
                PutValue(out, EncodePacked(v.z));
            }
    } else {
        for (const auto& f : src.frames)
            Put(out, f.data(), f.size() * sizeof(ModelVertex));
    }
    PutValue(out, WORD(src.faceMaterials.size()));
    for (WORD i : src.indices)
        PutValue(out, i);
    for (DWORD m : src.faceMaterials)
        PutValue(out, m);
    if (src.version >= 2) {
        D3DXVECTOR3 c = src.sphereCentre;
        float r = src.sphereRadius;
        // All frames are joined so that one sphere covers every pose; it uses the positions as
        // given, not as clamped by packing.
        if (!src.sphereGiven) {
            std::vector<ModelVertex> all;
            for (const auto& f : src.frames)
                all.insert(all.end(), f.begin(), f.end());
            D3DXComputeBoundingSphere(all.data(), DWORD(all.size()), src.fvf, &c, &r);
        }
        PutValue(out, c.x);
        PutValue(out, c.y);
        PutValue(out, c.z);
        PutValue(out, r);
    }
    error.clear();
    return true;
}

bool WriteExtensionFrameFile(const ExtensionFrameSource& src, std::vector<BYTE>& out, std::string& error)
{
    out.clear();
    for (const auto& n : src.frameNames)
        if (n.size() > 255) {
            error = "frame name longer than 255 bytes";
            return false;
        }
    for (const auto& node : src.nodes)
        if (node.second.size() != src.frameNames.size()) {
            error = "node " + std::to_string(node.first) + " needs one transform per frame";
            return false;
        }
    PutValue(out, src.header);
    PutValue(out, DWORD(src.frameNames.size()));
    for (const auto& n : src.frameNames)
        PutString(out, n);
    PutValue(out, src.extra);
    PutValue(out, DWORD(src.nodes.size()));
    // No count precedes a node's transforms: a reader relies on the frame count above, hence the
    // check for one transform per frame.
    for (const auto& node : src.nodes) {
        PutValue(out, node.first);
        Put(out, node.second.data(), node.second.size() * sizeof(ExtensionTransform));
    }
    error.clear();
    return true;
}

} // namespace bren
