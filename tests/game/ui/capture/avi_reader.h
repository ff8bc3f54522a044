#pragma once
// What an uncompressed AVI movie holds, read back without trusting its sizes: the tests' view of
// the movies the capture writes.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/file_stream.h"
#include "game/ui/capture/avi_file.h"
#include "game/ui/capture/riff.h"

namespace thv {

// What an AVI file holds, read without trusting its sizes.
struct AviStream {
    AviStreamHeader header{};
    std::vector<std::uint8_t> format;
    std::string name;
};
struct AviChunkRef {
    std::uint32_t id = 0;
    DWORD offset = 0; // of the data in the file
    DWORD size = 0;
};
struct AviContents {
    AviMainHeader main{};
    std::vector<AviStream> streams;
    std::vector<AviChunkRef> chunks; // of "movi", in file order
    std::vector<AviIndexEntry> index;
    DWORD moviAt = 0;
};

class CAviReader {
public:
    // False when the file is not an AVI with a main header and stream headers.
    bool Open(const std::string& name);
    const AviContents& Contents() const { return contents_; }
    // The bytes of one chunk of "movi".
    bool ReadChunk(const AviChunkRef& chunk, std::vector<std::uint8_t>& out);
    // The chunks of one stream ("00db", "01wb": stream number and kind).
    std::vector<AviChunkRef> Chunks(std::uint32_t id) const;

private:
    bool ReadHeaders(CRiffReader& reader, const RiffChunk& hdrl);

    bren::CFileStream file_;
    AviContents contents_;
};

} // namespace thv
