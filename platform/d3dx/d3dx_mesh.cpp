/*
 * Measures vertex formats, fits bounding spheres and keeps triangle meshes in ordinary memory. A
 * mesh is made with zeroed buffers, filled through the lock calls, and then cloned to another
 * format or optimised; both of these build a new mesh and leave the source as it was. The byte
 * size of the vertex format drives all vertex access, so each walk over the vertices steps by it.
 * Adjacency first merges vertices by position and then matches directed edges, and the optimise
 * step reuses it on its result.
 */
#include "platform/d3dx/d3dx_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

// Zero is the answer for a format with too many texture sets, and callers use it as a failure
// sign, so test it before using it as a stride.
UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    // More than eight texture-coordinate sets is not a vertex format (their size bits would
    // run past the word).
    if (((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) > 8)
        return 0;
    return D3DFvfVertexSize(fvf);
}

HRESULT D3DXComputeBoundingSphere(const void* points, DWORD count, DWORD fvf, D3DXVECTOR3* centre, float* radius)
{
    // Null points are accepted when count is zero. The outputs are zeroed before the format is
    // checked, so a format that is too small still leaves a zero sphere behind.
    if (!centre || !radius || (count && !points))
        return D3DERR_INVALIDCALL;
    *centre = D3DXVECTOR3(0, 0, 0);
    *radius = 0;
    if (count == 0)
        return D3D_OK;
    const UINT stride = D3DXGetFVFVertexSize(fvf);
    if (stride < 12)
        return D3DERR_INVALIDCALL;
    const BYTE* p = static_cast<const BYTE*>(points);
    // Summing in double keeps small coordinates from being lost in a large running total over many
    // vertices.
    double sx = 0, sy = 0, sz = 0;
    for (DWORD i = 0; i < count; ++i) {
        float v[3];
        // Copying the bytes avoids assuming that the caller's buffer is aligned for floats.
        std::memcpy(v, p + std::size_t(i) * stride, 12);
        sx += v[0];
        sy += v[1];
        sz += v[2];
    }
    const D3DXVECTOR3 c(float(sx / count), float(sy / count), float(sz / count));
    float r2 = 0;
    for (DWORD i = 0; i < count; ++i) {
        float v[3];
        std::memcpy(v, p + std::size_t(i) * stride, 12);
        const float dx = v[0] - c.x, dy = v[1] - c.y, dz = v[2] - c.z;
        // Tracks the squared distance so that one square root at the end is enough. For points at
        // x = 0, 1 and 5 the centre is 2 and the largest square is 9, giving radius 3.
        r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }
    *centre = c;
    *radius = std::sqrt(r2);
    return D3D_OK;
}

// The vectors zero their elements, which is what leaves components zero when a clone finds no
// source for them. Arguments are not checked here; D3DXCreateMeshFVF does that.
ID3DXMesh::ID3DXMesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf)
    : faces_(faces), vertexCount_(vertices), options_(options), fvf_(fvf),
      vertices_(std::size_t(vertices) * D3DXGetFVFVertexSize(fvf)), indices_(std::size_t(faces) * 3),
      attributes_(faces)
{
}

// A mesh starts with one reference, owned by whoever receives it. The last release deletes the
// object, so it must come from new and must not be touched once this returns 0.
ULONG ID3DXMesh::Release()
{
    const ULONG n = --refs_;
    if (n == 0)
        delete this;
    return n;
}

// Hands out the live storage, not a copy, so writes take effect at once and the unlock has nothing
// to do. The pointer stays valid only while the mesh lives.
HRESULT ID3DXMesh::LockVertexBuffer(DWORD, BYTE** data)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = vertices_.data();
    return D3D_OK;
}

HRESULT ID3DXMesh::LockIndexBuffer(DWORD, BYTE** data)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = reinterpret_cast<BYTE*>(indices_.data());
    return D3D_OK;
}

HRESULT ID3DXMesh::LockAttributeBuffer(DWORD, DWORD** data)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = attributes_.data();
    return D3D_OK;
}

namespace {

// Byte offsets of the components of a format; -1 when absent.
struct FvfLayout {
    int position = -1, positionSize = 0, normal = -1, diffuse = -1, specular = -1, tex = -1, texSize = 0;
};

// Walks the components in the fixed order of the format: position, normal, point size, diffuse,
// specular, texture coordinates. Position, normal, diffuse and one two-float texture set give
// offsets 0, 12, 24 and 28.
FvfLayout Layout(DWORD fvf)
{
    FvfLayout l;
    int at = 0;
    // Keeping only the position bits makes the size function answer for the position alone,
    // including any w or blend weights stored with it.
    const UINT pos = D3DXGetFVFVertexSize(fvf & D3DFVF_POSITION_MASK);
    if (pos) {
        l.position = 0;
        l.positionSize = int(pos);
        at = int(pos);
    }
    if (fvf & D3DFVF_NORMAL) {
        l.normal = at;
        at += 12;
    }
    if (fvf & D3DFVF_PSIZE)
        at += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = at;
        at += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = at;
        at += 4;
    }
    const UINT total = D3DXGetFVFVertexSize(fvf);
    if (fvf & D3DFVF_TEXCOUNT_MASK) {
        l.tex = at;
        // The texture sets come last, so whatever remains of the vertex belongs to them, whatever
        // the size of each set.
        l.texSize = int(total) - at;
    }
    return l;
}

} // namespace

HRESULT ID3DXMesh::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8*, ID3DXMesh** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    // The clone gets its own single reference, which passes to the caller through out.
    auto* m = new ID3DXMesh(faces_, vertexCount_, options, fvf);
    m->indices_ = indices_;
    m->attributes_ = attributes_;
    const FvfLayout a = Layout(fvf_), b = Layout(fvf);
    const std::size_t sa = D3DXGetFVFVertexSize(fvf_), sb = D3DXGetFVFVertexSize(fvf);
    for (DWORD v = 0; v < vertexCount_; ++v) {
        const BYTE* src = vertices_.data() + v * sa;
        BYTE* dst = m->vertices_.data() + v * sb;
        auto copy = [&](int from, int to, int size) {
            if (from >= 0 && to >= 0 && size > 0)
                std::memcpy(dst + to, src + from, std::size_t(size));
        };
        // The limit of 12 carries over x, y and z only; a w or blend weights mean something else
        // in another format and stay zero.
        copy(a.position, b.position, std::min(std::min(a.positionSize, b.positionSize), 12));
        copy(a.normal, b.normal, 12);
        copy(a.diffuse, b.diffuse, 4);
        copy(a.specular, b.specular, 4);
        // Copies the shared leading bytes of the texture block. Going from one two-float set to
        // two copies 8 bytes and leaves the second set zero.
        copy(a.tex, b.tex, std::min(a.texSize, b.texSize));
    }
    *out = m;
    return D3D_OK;
}

namespace {

// The bucket of a coordinate on a grid of the given cell size, kept inside the 64-bit range.
std::int64_t Bucket(float v, float cell)
{
    // Floor, unlike truncation, keeps cells equally wide across zero: with cell 1, -0.5 falls in
    // bucket -1 and 0.5 in bucket 0.
    const double q = std::floor(double(v) / double(cell));
    // The clamp keeps the cast defined and leaves room for the caller to add or subtract 1 without
    // overflow. It does not stop a NaN, so callers must filter those out first.
    return std::int64_t(std::clamp(q, -4.0e18, 4.0e18));
}

// Folds one value into a running hash. Two cells with the same hash merely share a candidate list,
// since the positions are still compared afterwards.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001B3ull + (h >> 29); }

} // namespace

HRESULT ID3DXMesh::GenerateAdjacency(float epsilon, DWORD* adjacency)
{
    if (!adjacency)
        return D3DERR_INVALIDCALL;
    const std::size_t stride = D3DXGetFVFVertexSize(fvf_);
    if (stride < 12)
        return D3DERR_INVALIDCALL;
    auto position = [&](DWORD v) {
        std::array<float, 3> p;
        std::memcpy(p.data(), vertices_.data() + v * stride, 12);
        return p;
    };
    auto same = [&](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return std::fabs(a[0] - b[0]) <= epsilon && std::fabs(a[1] - b[1]) <= epsilon &&
               std::fabs(a[2] - b[2]) <= epsilon;
    };
    // Point identity: each vertex maps to the first vertex at the same place. Vertices are
    // bucketed on a grid of the tolerance, so only neighbouring buckets are compared.
    const float cell = epsilon > 0.0f ? epsilon : 1.0f;
    // Lists hold only vertices already visited, so a match always has a lower number than the
    // current vertex.
    std::unordered_map<std::uint64_t, std::vector<DWORD>> buckets;
    auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
        return Mix(Mix(Mix(0xCBF29CE484222325ull, std::uint64_t(x)), std::uint64_t(y)), std::uint64_t(z));
    };
    std::vector<DWORD> point(vertexCount_);
    for (DWORD v = 0; v < vertexCount_; ++v) {
        point[v] = v;
        const auto pv = position(v);
        if (!std::isfinite(pv[0]) || !std::isfinite(pv[1]) || !std::isfinite(pv[2]))
            continue; // never within a tolerance of anything
        const std::int64_t bx = Bucket(pv[0], cell), by = Bucket(pv[1], cell), bz = Bucket(pv[2], cell);
        // Without a tolerance only equal points match, and those share a bucket.
        const std::int64_t reach = epsilon > 0.0f ? 1 : 0;
        // Starting from v and accepting only lower numbers makes the result the lowest matching
        // vertex, independent of the order in which buckets are visited.
        DWORD first = v;
        for (std::int64_t dx = -reach; dx <= reach; ++dx)
            for (std::int64_t dy = -reach; dy <= reach; ++dy)
                for (std::int64_t dz = -reach; dz <= reach; ++dz) {
                    const auto it = buckets.find(key(bx + dx, by + dy, bz + dz));
                    if (it == buckets.end())
                        continue;
                    for (DWORD u : it->second)
                        if (u < first && same(position(u), pv))
                            first = u;
                }
        // Takes the match's own representative, so closeness chains. With epsilon 0.1 and x = 0,
        // 0.08, 0.16, vertex 2 matches only vertex 1, whose point is 0, so all three become point
        // 0.
        if (first != v)
            point[v] = point[first];
        buckets[key(bx, by, bz)].push_back(v);
    }
    auto at = [&](DWORD f, int e) {
        // An index past the vertices gets a number of its own from 0x10000 up. This cannot clash
        // with a real point, because a 16-bit index can only be out of range when there are fewer
        // than 65536 vertices.
        const WORD i = indices_[f * 3 + DWORD(e)];
        return i < vertexCount_ ? point[i] : DWORD(i) + 0x10000u;
    };
    // Directed edges with the faces that hold them, sorted: a face's neighbour across an edge is
    // the first other face holding that edge the other way round.
    auto edge = [](DWORD a, DWORD b) { return (std::uint64_t(a) << 32) | b; };
    std::vector<std::pair<std::uint64_t, DWORD>> edges;
    edges.reserve(std::size_t(faces_) * 3);
    for (DWORD f = 0; f < faces_; ++f)
        for (int e = 0; e < 3; ++e)
            edges.emplace_back(edge(at(f, e), at(f, (e + 1) % 3)), f);
    // Sorting by edge and then by face puts equal edges side by side with the lowest face first,
    // which the binary search below depends on.
    std::sort(edges.begin(), edges.end());
    for (DWORD f = 0; f < faces_; ++f)
        for (int e = 0; e < 3; ++e) {
            // Neighbours with the same winding run along a shared edge in opposite directions. In
            // faces (0, 1, 2) and (2, 1, 3), edge 1 of the first is 1 to 2 and edge 0 of the
            // second is 2 to 1, so each finds the other.
            const std::uint64_t reverse = edge(at(f, (e + 1) % 3), at(f, e));
            DWORD found = 0xFFFFFFFFu;
            // Pairing the key with face 0 lands on the first entry for that edge. Entries of the
            // face itself are skipped, so a face is never its own neighbour.
            for (auto it = std::lower_bound(edges.begin(), edges.end(), std::make_pair(reverse, DWORD(0)));
                 it != edges.end() && it->first == reverse; ++it)
                if (it->second != f) {
                    found = it->second;
                    break;
                }
            adjacency[f * 3 + DWORD(e)] = found;
        }
    return D3D_OK;
}

HRESULT ID3DXMesh::Optimize(DWORD flags, const DWORD*, DWORD* adjacencyOut, DWORD* faceRemap, ID3DXMesh** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    std::vector<DWORD> order(faces_);
    std::iota(order.begin(), order.end(), 0u);
    // Any of these flags leads to the same sort by attribute. Attributes {2, 0, 2, 1} give the
    // order {1, 3, 0, 2}; stability keeps face 0 ahead of face 2.
    if (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER))
        std::stable_sort(order.begin(), order.end(),
                         [&](DWORD a, DWORD b) { return attributes_[a] < attributes_[b]; });
    std::vector<DWORD> vertexMap(vertexCount_);
    std::iota(vertexMap.begin(), vertexMap.end(), 0u);
    DWORD kept = vertexCount_;
    if (flags & D3DXMESHOPT_COMPACT) {
        std::vector<bool> used(vertexCount_, false);
        for (WORD i : indices_)
            if (i < vertexCount_)
                used[i] = true;
        kept = 0;
        // Renumbers the used vertices without gaps in their old order: with only 0, 2 and 3 of
        // four in use, 2 becomes 1 and 3 becomes 2. A new number never exceeds the old one, so it
        // still fits a 16-bit index.
        for (DWORD v = 0; v < vertexCount_; ++v)
            vertexMap[v] = used[v] ? kept++ : 0xFFFFFFFFu;
    }
    // The low 16 bits of flags become the new mesh's options, while the D3DXMESHOPT bits above
    // them are dropped and the old high option bits stay.
    auto* m = new ID3DXMesh(faces_, kept, (flags & 0xFFFFu) | (options_ & ~0xFFFFu), fvf_);
    const std::size_t stride = D3DXGetFVFVertexSize(fvf_);
    for (DWORD v = 0; v < vertexCount_; ++v)
        if (vertexMap[v] != 0xFFFFFFFFu)
            std::memcpy(m->vertices_.data() + vertexMap[v] * stride, vertices_.data() + v * stride, stride);
    for (DWORD f = 0; f < faces_; ++f) {
        // order maps new face to old, and faceRemap reports it in that direction. Indices and
        // attribute are both read from the old face s, which keeps them together.
        const DWORD s = order[f];
        for (int k = 0; k < 3; ++k) {
            const WORD i = indices_[s * 3 + DWORD(k)];
            m->indices_[f * 3 + DWORD(k)] = i < vertexCount_ ? WORD(vertexMap[i]) : i;
        }
        m->attributes_[f] = attributes_[s];
        if (faceRemap)
            faceRemap[f] = s;
    }
    if (adjacencyOut)
        m->GenerateAdjacency(0.0f, adjacencyOut);
    *out = m;
    return D3D_OK;
}

// The checked way to make a mesh: it refuses empty meshes and formats without a size. Except when
// out itself is null, a failure leaves *out null; on success the caller owns one reference and
// must release it.
HRESULT D3DXCreateMeshFVF(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice8*, ID3DXMesh** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (faces == 0 || vertices == 0 || D3DXGetFVFVertexSize(fvf) == 0)
        return D3DERR_INVALIDCALL;
    // 16-bit indices reach only 65536 vertices.
    if (!(options & D3DXMESH_32BIT) && vertices > 0x10000u)
        return D3DERR_INVALIDCALL;
    *out = new ID3DXMesh(faces, vertices, options, fvf);
    return D3D_OK;
}
