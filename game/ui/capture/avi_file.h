#pragma once
// Uncompressed AVI movies: a writer of one video stream of DIB frames, with a sound stream added
// from a WAVE file when the movie is closed. The writer
// keeps the headers in a fixed space before the frames and fills them in when it closes: the
// main header, the streams' headers and formats, the frames ("00db") and the sound ("01wb") in
// "movi", and the index "idx1" (every chunk a key frame).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/io/file_stream.h"
#include "game/ui/capture/riff.h"
#include "platform/win32/win_types.h"

namespace thv {

#pragma pack(push, 2)
struct AviMainHeader {
    DWORD microSecPerFrame;
    DWORD maxBytesPerSec;
    DWORD paddingGranularity;
    DWORD flags;
    DWORD totalFrames;
    DWORD initialFrames;
    DWORD streams;
    DWORD suggestedBufferSize;
    DWORD width;
    DWORD height;
    DWORD reserved[4];
};
struct AviStreamHeader {
    DWORD type;
    DWORD handler;
    DWORD flags;
    WORD priority;
    WORD language;
    DWORD initialFrames;
    DWORD scale;
    DWORD rate;
    DWORD start;
    DWORD length;
    DWORD suggestedBufferSize;
    DWORD quality;
    DWORD sampleSize;
    std::int16_t frame[4]; // left, top, right, bottom
};
struct BitmapInfoHeader {
    DWORD size;
    std::int32_t width;
    std::int32_t height;
    WORD planes;
    WORD bitCount;
    DWORD compression;
    DWORD sizeImage;
    std::int32_t xPelsPerMeter;
    std::int32_t yPelsPerMeter;
    DWORD clrUsed;
    DWORD clrImportant;
};
struct AviIndexEntry {
    DWORD id;
    DWORD flags;
    DWORD offset; // from the "movi" form type
    DWORD size;
};
#pragma pack(pop)
static_assert(sizeof(AviMainHeader) == 56 && sizeof(AviStreamHeader) == 56);
static_assert(sizeof(BitmapInfoHeader) == 40 && sizeof(AviIndexEntry) == 16);

constexpr DWORD kAviHasIndex = 0x10;
constexpr DWORD kAviKeyFrame = 0x10;
constexpr std::uint32_t kVideoChunk = FourCc("00db");
constexpr std::uint32_t kSoundChunk = FourCc("01wb");

class CAviWriter {
public:
    // Where the frames begin; the headers and a filler before them.
    static constexpr DWORD kHeaderSpace = 2048;

    CAviWriter() = default;
    ~CAviWriter() { Close(); }
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    // Creates the file (replacing one of that name).
    bool Open(const std::string& name);
    // The video stream's header; its length is counted by the writer.
    bool CreateVideoStream(const AviStreamHeader& header);
    // The frame format; writes the headers and begins the frames.
    bool SetVideoFormat(const BitmapInfoHeader& format);
    // Appends one frame.
    bool WriteFrame(const void* bits, DWORD size);
    // The sound stream, written at the close from a WAVE file (PCM or any format whose header
    // fits); false (nothing added) when the file does not read.
    bool AddSoundFromWave(const std::string& waveName);
    // Writes the index, fills in the headers and closes the file. True when a movie was completed.
    bool Close();

    bool IsOpen() const { return !file_.IsClosed(); }
    DWORD Frames() const { return frames_; }
    // The file's size once the index for one more chunk of `chunkSize` bytes was written.
    std::uint64_t SizeWith(DWORD chunkSize) const;

private:
    bool WriteHeaders();

    bren::CFileStream file_;
    std::unique_ptr<CRiffWriter> writer_;
    AviStreamHeader video_{};
    BitmapInfoHeader format_{};
    bool hasFormat_ = false;
    AviStreamHeader sound_{};
    std::vector<std::uint8_t> soundFormat_;
    std::vector<AviIndexEntry> index_;
    DWORD moviAt_ = 0; // the "movi" form type's offset
    DWORD frames_ = 0;
    DWORD largestChunk_ = 0;
};

} // namespace thv
