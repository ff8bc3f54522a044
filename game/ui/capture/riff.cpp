/*
 * Writes and reads RIFF chunks. Writing keeps a stack of size-field offsets: Create pushes one
 * over a zero placeholder, and Ascend pops it and patches in the real size, so chunks close
 * innermost first. Reading keeps no position of its own and checks offsets in 64 bits, where a sum
 * cannot wrap.
 */
#include "game/ui/capture/riff.h"

namespace thv {

namespace {

constexpr std::uint32_t kRiff = FourCc("RIFF");
constexpr std::uint32_t kList = FourCc("LIST");

} // namespace

bool CRiffWriter::Create(std::uint32_t id, std::uint32_t formType)
{
    const std::uint32_t zero = 0;
    if (!Write(&id, 4))
        return false;
    open_.push_back(stream_.Tell());
    if (!Write(&zero, 4))
        return false;
    return formType == 0 || Write(&formType, 4);
}

bool CRiffWriter::Write(const void* data, DWORD size) { return size == 0 || stream_.Write(data, size); }

bool CRiffWriter::Ascend()
{
    if (open_.empty())
        return false;
    const DWORD sizeAt = open_.back();
    open_.pop_back();
    // The pad byte is left out of this size but counts in the enclosing chunk: a size field at 4
    // and 5 data bytes give 13 - 4 - 4 = 5, with the next chunk at 14.
    const DWORD size = stream_.Tell() - sizeAt - 4;
    if (size % 2 != 0) {
        const std::uint8_t pad = 0;
        if (!Write(&pad, 1))
            return false;
    }
    return Patch(sizeAt, &size, 4);
}

bool CRiffWriter::Rewind(DWORD offset)
{
    // A chunk begun at `offset` has its size field at offset + 4, so it is forgotten too; one that
    // encloses `offset` stays open.
    while (!open_.empty() && open_.back() >= offset)
        open_.pop_back();
    return stream_.Seek(LONG(offset), bren::STREAM_SEEK_BEGIN);
}

bool CRiffWriter::WriteChunk(std::uint32_t id, const void* data, DWORD size)
{
    return Create(id) && Write(data, size) && Ascend();
}

bool CRiffWriter::Patch(DWORD offset, const void* data, DWORD size)
{
    const DWORD back = stream_.Tell();
    return stream_.Seek(LONG(offset), bren::STREAM_SEEK_BEGIN) && Write(data, size) &&
           stream_.Seek(LONG(back), bren::STREAM_SEEK_BEGIN);
}

bool CRiffReader::ReadAt(DWORD offset, void* out, DWORD size)
{
    if (std::uint64_t(offset) + size > size_)
        return false;
    return stream_.Seek(LONG(offset), bren::STREAM_SEEK_BEGIN) && (size == 0 || stream_.Read(out, size));
}

bool CRiffReader::ReadChunk(DWORD offset, DWORD limit, RiffChunk& out)
{
    limit = limit < size_ ? limit : size_;
    std::uint32_t header[2];
    if (std::uint64_t(offset) + 8 > limit || !ReadAt(offset, header, 8))
        return false;
    out = RiffChunk{};
    out.id = header[0];
    out.data = offset + 8;
    std::uint64_t size = header[1];
    // Taken before the size is cut: at offset 20 with limit 100 and a written size of 200, next is
    // 228 while size becomes 100 - 28 = 72.
    out.next = std::uint64_t(offset) + 8 + size + (size & 1);
    if (out.id == kRiff || out.id == kList) {
        if (size < 4 || std::uint64_t(out.data) + 4 > limit || !ReadAt(out.data, &out.formType, 4))
            return false;
        out.data += 4;
        size -= 4;
    }
    if (out.data + size > limit)
        size = limit - out.data;
    out.size = std::uint32_t(size);
    return true;
}

bool CRiffReader::Find(std::uint32_t id, DWORD begin, DWORD end, RiffChunk& out)
{
    // Each step moves on by at least the 8 header bytes, so the walk ends. It does not look inside
    // lists.
    std::uint64_t at = begin;
    RiffChunk chunk;
    while (at < end && ReadChunk(DWORD(at), end, chunk)) {
        if (chunk.id == id) {
            out = chunk;
            return true;
        }
        at = chunk.next;
    }
    return false;
}

} // namespace thv
