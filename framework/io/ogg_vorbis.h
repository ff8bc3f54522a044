#pragma once
// Ogg Vorbis decoding from any framework stream through libvorbisfile. The stream is not
// held: the caller keeps it alive while the file is open.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"

struct OggVorbis_File;

namespace bren {

class COggVorbisFile {
public:
    COggVorbisFile() = default;
    COggVorbisFile(const COggVorbisFile&) = delete;
    COggVorbisFile& operator=(const COggVorbisFile&) = delete;
    ~COggVorbisFile();

    // 0 and nothing done for an empty handle; else ov_open_callbacks' answer (0 on success,
    // a negative vorbisfile error otherwise). Decoding starts at the stream's position.
    std::int32_t Open(const StreamRef& stream);
    // ov_clear's answer when a decoder was held, else 0.
    std::int32_t Close();
    // Calls ov_read until length bytes came, the stream ended (0) or an error (negative, returned).
    std::int32_t ReadPcm(void* buffer, std::int32_t length, bool bigEndian, std::int32_t wordSize,
                         bool isSigned, int* bitstream);

    // The decoder record, null while closed (for queries such as ov_info).
    OggVorbis_File* GetFile() const { return decoder_.get(); }

private:
    StreamRef keep_; // never filled here; released on close
    ref_object<OggVorbis_File> decoder_;
};

} // namespace bren
