/*
 * Reads the structure of an AVI file into memory and leaves the pixel and sound bytes on disk.
 * Open walks the RIFF tree from the outside in: the outer chunk, the header list, then the movie
 * data and the index, each searched only within the bounds of its parent. The results gather in
 * contents_, where a movie chunk is just an id, an offset and a size. ReadChunk fetches the bytes
 * later through the same open file, so a chunk reference is only good until the next Open.
 */
#include "tests/game/ui/capture/avi_reader.h"

namespace thv {

namespace {

constexpr std::uint32_t kList = FourCc("LIST");

// The chunks in [begin, end), in file order.
std::vector<RiffChunk> List(CRiffReader& reader, DWORD begin, DWORD end)
{
    std::vector<RiffChunk> chunks;
    std::uint64_t at = begin;
    RiffChunk chunk;
    // The 64-bit position is compared with the end before it is narrowed to a DWORD, so a narrowed
    // position is below the end.
    while (at < end && reader.ReadChunk(DWORD(at), end, chunk)) {
        chunks.push_back(chunk);
        at = chunk.next;
    }
    return chunks;
}

// The list ("LIST" with this form type) among those in [begin, end).
bool FindList(CRiffReader& reader, std::uint32_t formType, DWORD begin, DWORD end, RiffChunk& out)
{
    std::uint64_t at = begin;
    RiffChunk chunk;
    while (at < end && reader.Find(kList, DWORD(at), end, chunk)) {
        if (chunk.formType == formType) {
            out = chunk;
            return true;
        }
        at = chunk.next;
    }
    return false;
}

} // namespace

bool CAviReader::Open(const std::string& name)
{
    // The vectors are appended to further down, so what an earlier file left has to go first.
    contents_ = AviContents{};
    file_.Close();
    if (!file_.Open(true, GENERIC_READ, FILE_SHARE_READ, name))
        return false;
    CRiffReader reader(file_);
    RiffChunk riff, hdrl, movi, idx1;
    if (!reader.ReadChunk(0, reader.Size(), riff) || riff.id != FourCc("RIFF") || riff.formType != FourCc("AVI "))
        return false;
    if (!FindList(reader, FourCc("hdrl"), riff.data, riff.end(), hdrl) || !ReadHeaders(reader, hdrl))
        return false;
    if (FindList(reader, FourCc("movi"), riff.data, riff.end(), movi)) {
        // A list's data begins behind its four-byte form type, so this is the position of the
        // "movi" tag itself, from which the index counts. A chunk directly behind the tag
        // therefore has index offset 4.
        contents_.moviAt = movi.data - 4;
        for (const RiffChunk& c : List(reader, movi.data, movi.end())) {
            // Chunks grouped in a nested list are added in place, one level deep, which keeps the
            // file order.
            if (c.id == kList) {
                for (const RiffChunk& inner : List(reader, c.data, c.end()))
                    contents_.chunks.push_back({inner.id, inner.data, inner.size});
            } else {
                contents_.chunks.push_back({c.id, c.data, c.size});
            }
        }
    }
    if (reader.Find(FourCc("idx1"), riff.data, riff.end(), idx1)) {
        // The division drops an incomplete last entry: 40 bytes with 16-byte entries give 2. A
        // file without an index still opens.
        contents_.index.resize(idx1.size / sizeof(AviIndexEntry));
        if (!reader.ReadAt(idx1.data, contents_.index.data(), DWORD(contents_.index.size() * sizeof(AviIndexEntry))))
            contents_.index.clear();
    }
    return true;
}

bool CAviReader::ReadHeaders(CRiffReader& reader, const RiffChunk& hdrl)
{
    RiffChunk avih;
    if (!reader.Find(FourCc("avih"), hdrl.data, hdrl.end(), avih) || avih.size < sizeof(AviMainHeader) ||
        !reader.ReadAt(avih.data, &contents_.main, sizeof(AviMainHeader)))
        return false;
    for (const RiffChunk& strl : List(reader, hdrl.data, hdrl.end())) {
        if (strl.id != kList || strl.formType != FourCc("strl"))
            continue;
        AviStream stream;
        RiffChunk c;
        if (!reader.Find(FourCc("strh"), strl.data, strl.end(), c) || c.size < sizeof(AviStreamHeader) ||
            !reader.ReadAt(c.data, &stream.header, sizeof(AviStreamHeader)))
            return false;
        // A missing format leaves the vector empty, but one that is there and can't be read fails
        // the whole file.
        if (reader.Find(FourCc("strf"), strl.data, strl.end(), c)) {
            stream.format.resize(c.size);
            if (!reader.ReadAt(c.data, stream.format.data(), c.size))
                return false;
        }
        if (reader.Find(FourCc("strn"), strl.data, strl.end(), c)) {
            std::string name(c.size, '\0');
            // The name ends at its first NUL; without one, find gives npos and the whole text is
            // kept. An unreadable name stays empty and is no failure.
            if (reader.ReadAt(c.data, name.data(), c.size))
                stream.name = name.substr(0, name.find('\0'));
        }
        contents_.streams.push_back(std::move(stream));
    }
    return !contents_.streams.empty();
}

bool CAviReader::ReadChunk(const AviChunkRef& chunk, std::vector<std::uint8_t>& out)
{
    CRiffReader reader(file_);
    out.resize(chunk.size);
    return reader.ReadAt(chunk.offset, out.data(), chunk.size);
}

std::vector<AviChunkRef> CAviReader::Chunks(std::uint32_t id) const
{
    std::vector<AviChunkRef> out;
    for (const AviChunkRef& c : contents_.chunks)
        if (c.id == id)
            out.push_back(c);
    return out;
}

} // namespace thv
