/*
 * Decodes Ogg Vorbis from a stream by giving libvorbisfile four callbacks that take the raw
 * CStream pointer as their source. Open creates the decoder record, ReadPcm pulls PCM through it,
 * and Close or the destructor clears and frees it. A non-null datasource marks the record as
 * opened; ReadPcm, Close and the deleter test it before they touch the decoder.
 */
#include "framework/io/ogg_vorbis.h"

#include <cstdio>
#include <vorbis/vorbisfile.h>

namespace bren {

namespace {

// libvorbisfile asks in one-byte items, so count is the byte total and the bytes read are the item
// count it expects back.
size_t ReadCallback(void* ptr, size_t /*size*/, size_t count, void* source) {
    auto* stream = static_cast<CStream*>(source);
    const DWORD n = count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(count);
    return stream->ReadSome(ptr, n);
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    auto* stream = static_cast<CStream*>(source);
    const DWORD origin = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_END ? FILE_END : FILE_CURRENT;
    // The low 32 bits keep the sign of a small backward offset: -1 becomes 0xFFFFFFFF and then
    // LONG -1.
    return stream->Seek(static_cast<LONG>(static_cast<std::uint32_t>(offset)), origin) ? 0 : -1;
}

int CloseCallback(void*) {
    return 0; // the stream belongs to the caller
}

long TellCallback(void* source) {
    const DWORD t = static_cast<CStream*>(source)->Tell();
    return t == STREAM_UNKNOWN ? -1 : static_cast<long>(t);
}

// Clears the record when it was opened, then frees it.
class DecoderBlock final : public ref_object_deleter {
public:
    void Destroy() override {
        auto* vf = static_cast<OggVorbis_File*>(pointee);
        if (vf == nullptr)
            return;
        if (vf->datasource != nullptr)
            ov_clear(vf);
        delete vf;
    }
};

} // namespace

COggVorbisFile::~COggVorbisFile() {
    Close();
}

std::int32_t COggVorbisFile::Open(const StreamRef& stream) {
    if (!stream)
        return 0;
    decoder_.release();
    // The parentheses zero the record, so datasource is null until the library sets it.
    auto* vf = new OggVorbis_File();
    auto* block = new DecoderBlock();
    block->pointee = vf;
    decoder_.reset(vf, true, 1, false, block);
    const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
    return ov_open_callbacks(stream.get(), vf, nullptr, 0, callbacks);
}

std::int32_t COggVorbisFile::Close() {
    keep_.release();
    if (!decoder_)
        return 0;
    OggVorbis_File* vf = decoder_.get();
    int result = 0;
    if (vf->datasource != nullptr)
        result = ov_clear(vf); // leaves datasource null, so the block does not clear twice
    decoder_.release();
    return result;
}

std::int32_t COggVorbisFile::ReadPcm(void* buffer, std::int32_t length, bool bigEndian,
                                     std::int32_t wordSize, bool isSigned, int* bitstream) {
    OggVorbis_File* vf = decoder_.get();
    if (vf == nullptr || vf->datasource == nullptr || buffer == nullptr || length <= 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    std::int32_t got = 0;
    while (got < length) {
        // One ov_read may deliver far less than asked, hence the loop.
        const long n = ov_read(vf, out + got, length - got, bigEndian ? 1 : 0, wordSize,
                               isSigned ? 1 : 0, bitstream);
        // An error replaces the byte count, even when earlier rounds filled part of the buffer.
        if (n < 0)
            return static_cast<std::int32_t>(n);
        if (n == 0)
            break;
        got += static_cast<std::int32_t>(n);
    }
    return got;
}

} // namespace bren
