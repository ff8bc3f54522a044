/*
 * Builds an AVI file in one forward pass, then goes back to patch its headers once the counts are
 * known. The calls come in the order Open, CreateVideoStream, SetVideoFormat, WriteFrame for the
 * pictures, AddSoundFromWave if there is sound, and Close. moviAt_ stays 0 until the frames may
 * begin, and WriteFrame and AddSoundFromWave refuse to work before that. Each chunk they add to
 * "movi" gets an entry in index_, which Close writes out behind the frames.
 */
#include "game/ui/capture/avi_file.h"

#include <cstring>

#include "game/ui/capture/riff_wave.h"

namespace thv {

namespace {

constexpr std::uint32_t kList = FourCc("LIST");
// The list's own header takes 12 bytes (id, size, form type), so with the list at 2036 the first
// frame chunk starts at 2048.
constexpr DWORD kMoviListAt = CAviWriter::kHeaderSpace - 12;
constexpr char kVideoName[] = "Video Stream";
constexpr DWORD kCopyBlock = 65536;

void Append(std::vector<std::uint8_t>& out, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) { Append(out, &value, 4); }

// One chunk, padded to an even length.
void AppendChunk(std::vector<std::uint8_t>& out, std::uint32_t id, const void* data, std::size_t size)
{
    AppendU32(out, id);
    AppendU32(out, std::uint32_t(size));
    Append(out, data, size);
    // The padding byte is not counted in the stored size: the 13 bytes of kVideoName take 8 + 13 +
    // 1 = 22.
    if (size % 2)
        out.push_back(0);
}

// A list of the bytes built by `fill`.
template <class Fill>
void AppendList(std::vector<std::uint8_t>& out, std::uint32_t formType, Fill&& fill)
{
    // The body is built apart because its size has to stand before it.
    std::vector<std::uint8_t> body;
    AppendU32(body, formType);
    fill(body);
    AppendChunk(out, kList, body.data(), body.size());
}

} // namespace

bool CAviWriter::Open(const std::string& name)
{
    // A movie still open is completed first, so it keeps its index and final headers.
    Close();
    if (!file_.Create(false, GENERIC_READ | GENERIC_WRITE, bren::SHARE_AS_ACCESSED, name))
        return false;
    writer_ = std::make_unique<CRiffWriter>(file_);
    if (!writer_->Create(FourCc("RIFF"), FourCc("AVI "))) {
        file_.Close();
        writer_.reset();
        return false;
    }
    return true;
}

bool CAviWriter::CreateVideoStream(const AviStreamHeader& header)
{
    if (!IsOpen())
        return false;
    video_ = header;
    // Room for the headers, filled in once the format is known and again at the close.
    const std::vector<std::uint8_t> room(kMoviListAt - writer_->Tell(), 0);
    return writer_->Write(room.data(), DWORD(room.size()));
}

bool CAviWriter::SetVideoFormat(const BitmapInfoHeader& format)
{
    // The position matches only after CreateVideoStream has filled the room and before "movi" is
    // begun, so a second call fails.
    if (!IsOpen() || writer_->Tell() != kMoviListAt)
        return false;
    format_ = format;
    hasFormat_ = true;
    if (!WriteHeaders() || !writer_->Create(kList, FourCc("movi"))) {
        hasFormat_ = false;
        return false;
    }
    // Index offsets count from the form type, the last 4 bytes written: 2048 - 4 = 2044, which
    // gives the first frame the offset 4.
    moviAt_ = writer_->Tell() - 4;
    return true;
}

bool CAviWriter::WriteHeaders()
{
    const bool withSound = !soundFormat_.empty();
    std::vector<std::uint8_t> out;
    AppendList(out, FourCc("hdrl"), [&](std::vector<std::uint8_t>& hdrl) {
        AviMainHeader main{};
        // A rate of 30 with a scale of 1 gives 33333.
        main.microSecPerFrame = video_.rate ? DWORD(1000000ull * video_.scale / video_.rate) : 0;
        main.maxBytesPerSec = DWORD(std::uint64_t(format_.sizeImage) * (video_.scale ? video_.rate / video_.scale : 0));
        if (withSound)
            main.maxBytesPerSec += sound_.rate;
        main.flags = kAviHasIndex;
        main.totalFrames = frames_;
        main.streams = withSound ? 2 : 1;
        main.suggestedBufferSize = largestChunk_;
        main.width = DWORD(format_.width);
        main.height = DWORD(format_.height < 0 ? -format_.height : format_.height);
        AppendChunk(hdrl, FourCc("avih"), &main, sizeof main);
        AppendList(hdrl, FourCc("strl"), [&](std::vector<std::uint8_t>& strl) {
            AviStreamHeader header = video_;
            header.length = frames_;
            AppendChunk(strl, FourCc("strh"), &header, sizeof header);
            AppendChunk(strl, FourCc("strf"), &format_, sizeof format_);
            AppendChunk(strl, FourCc("strn"), kVideoName, sizeof kVideoName);
        });
        if (withSound)
            AppendList(hdrl, FourCc("strl"), [&](std::vector<std::uint8_t>& strl) {
                AppendChunk(strl, FourCc("strh"), &sound_, sizeof sound_);
                AppendChunk(strl, FourCc("strf"), soundFormat_.data(), soundFormat_.size());
            });
    });
    // The rest up to the frames is a filler chunk.
    if (out.size() + 12 + 8 > kMoviListAt)
        return false;
    // The patch covers the 2024 bytes between the 12-byte RIFF header and kMoviListAt. Without
    // sound the header list takes 222 bytes, so the filler is 2036 - 12 - 222 - 8 = 1794.
    const std::size_t filler = kMoviListAt - 12 - out.size() - 8;
    AppendU32(out, FourCc("JUNK"));
    AppendU32(out, std::uint32_t(filler));
    out.resize(out.size() + filler, 0);
    return writer_->Patch(12, out.data(), DWORD(out.size()));
}

bool CAviWriter::WriteFrame(const void* bits, DWORD size)
{
    if (!IsOpen() || moviAt_ == 0)
        return false;
    const DWORD at = writer_->Tell();
    if (!writer_->WriteChunk(kVideoChunk, bits, size)) {
        // Going back to the chunk's start lets the next chunk replace a half-written one, which
        // has no index entry.
        writer_->Rewind(at);
        return false;
    }
    index_.push_back({kVideoChunk, kAviKeyFrame, at - moviAt_, size});
    largestChunk_ = size > largestChunk_ ? size : largestChunk_;
    ++frames_;
    return true;
}

std::uint64_t CAviWriter::SizeWith(DWORD chunkSize) const
{
    const std::uint64_t end = IsOpen() ? writer_->Tell() : 0;
    // Chunk header, data and padding, then the "idx1" header and 16 bytes an entry. For a first
    // frame of 230400 bytes at 2048: 2048 + 8 + 230400 + 0 + 8 + 16 = 232480.
    return end + 8 + chunkSize + (chunkSize & 1) + 8 + (index_.size() + 1) * sizeof(AviIndexEntry);
}

bool CAviWriter::AddSoundFromWave(const std::string& waveName)
{
    if (!IsOpen() || moviAt_ == 0 || !soundFormat_.empty())
        return false;
    CRiffWave wave;
    if (FAILED(wave.Open(waveName.c_str(), nullptr, CRiffWave::kRead)))
        return false;
    const WAVEFORMATEX& format = *wave.GetFormat();
    const DWORD align = format.nBlockAlign ? format.nBlockAlign : 1;
    AviStreamHeader header{};
    header.type = FourCc("auds");
    // The stream counts in sample blocks: 16-bit stereo has an align of 4, so 88200 data bytes
    // give a length of 22050.
    header.scale = align;
    header.rate = format.nAvgBytesPerSec;
    header.length = wave.GetDataSize() / align;
    header.suggestedBufferSize = wave.GetDataSize();
    header.quality = 0xFFFFFFFFu;
    header.sampleSize = align;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&format);
    // PCM in its 16-byte form, as in a WAVE file.
    soundFormat_.assign(bytes, bytes + (format.wFormatTag == 1 ? 16 : wave.GetFormatSize()));
    sound_ = header;
    // All the sound goes into a single chunk, copied block by block until a read returns nothing.
    const DWORD at = writer_->Tell();
    bool ok = writer_->Create(kSoundChunk);
    std::vector<std::uint8_t> block(kCopyBlock);
    DWORD copied = 0;
    while (ok) {
        DWORD read = 0;
        ok = SUCCEEDED(wave.Read(kCopyBlock, block.data(), &read));
        if (!ok || read == 0)
            break;
        ok = writer_->Write(block.data(), read);
        copied += read;
    }
    ok = ok && writer_->Ascend();
    if (ok) {
        // The headers must still fit before the frames.
        ok = WriteHeaders();
    }
    if (!ok) {
        // An empty soundFormat_ is what tells WriteHeaders there is no sound, so it is cleared
        // before the headers are written again for the video alone.
        soundFormat_.clear();
        writer_->Rewind(at);
        WriteHeaders();
        return false;
    }
    index_.push_back({kSoundChunk, kAviKeyFrame, at - moviAt_, copied});
    largestChunk_ = copied > largestChunk_ ? copied : largestChunk_;
    return true;
}

bool CAviWriter::Close()
{
    if (!IsOpen())
        return false;
    bool done = false;
    if (moviAt_ != 0) {
        done = writer_->Ascend(); // "movi"
        done = done && writer_->WriteChunk(FourCc("idx1"), index_.data(), DWORD(index_.size() * sizeof(AviIndexEntry)));
        // The headers come last, when the frame count and the largest chunk are final.
        done = done && writer_->Ascend() && WriteHeaders(); // "RIFF"
    }
    file_.Close();
    writer_.reset();
    index_.clear();
    moviAt_ = 0;
    soundFormat_.clear();
    hasFormat_ = false;
    return done;
}

} // namespace thv
