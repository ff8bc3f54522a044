/*
 * Writes a WAVE file through a block buffer, or reads one from a file or the game's resources.
 * Open ends what was open before and picks the direction, and mode_ then decides whether Write or
 * Read answers. In writing, the RIFF and data chunks stay open until Close, which empties the
 * buffer and fills in their sizes. In reading, ReadHeader finds the format and the data range that
 * Read moves through. Drop lets go of the stream in both directions, after success or failure.
 */
#include "game/ui/capture/riff_wave.h"

#include <cstring>

#include "framework/io/file_stream.h"
#include "game/resource/media.h"
#include "game/ui/capture/riff.h"

namespace thv {

namespace {

constexpr std::uint32_t kWave = FourCc("WAVE");
constexpr WORD kPcm = 1;

} // namespace

CRiffWave::CRiffWave() = default;

CRiffWave::~CRiffWave()
{
    if (!stream_.empty())
        Close();
}

// The pointer is into format_, so the next Open may invalidate it. Drop leaves format_ alone, so
// the format can still be asked for after Close.
const WAVEFORMATEX* CRiffWave::GetFormat() const
{
    return format_.size() >= sizeof(WAVEFORMATEX) ? reinterpret_cast<const WAVEFORMATEX*>(format_.data()) : nullptr;
}

void CRiffWave::Drop()
{
    // The writer refers to the stream, so it goes first.
    writer_.reset();
    if (!stream_.empty())
        if (auto* file = dynamic_cast<bren::CFileStream*>(stream_.get()))
            file->Close();
    stream_.release();
    buffer_.clear();
    mode_ = 0;
}

HRESULT CRiffWave::Open(const char* name, const WAVEFORMATEX* format, int mode)
{
    if (name == nullptr)
        return E_INVALIDARG;
    // The earlier file is completed even when the mode or format is then refused below; a null
    // name leaves it open.
    if (!stream_.empty())
        Close();
    if (mode == kWrite) {
        if (format == nullptr)
            return E_INVALIDARG;
        return OpenForWriting(name, *format);
    }
    if (mode == kRead)
        return OpenForReading(name);
    return E_INVALIDARG;
}

HRESULT CRiffWave::OpenForWriting(const char* name, const WAVEFORMATEX& format)
{
    // cbSize counts only for tags other than PCM, and the caller's extra bytes must follow the
    // structure in memory: cbSize 32 copies 18 + 32 = 50 bytes.
    const DWORD formatSize = DWORD(sizeof(WAVEFORMATEX)) + (format.wFormatTag == kPcm ? 0 : format.cbSize);
    format_.assign(formatSize, 0);
    std::memcpy(format_.data(), &format, formatSize);
    if (format.wFormatTag == kPcm)
        reinterpret_cast<WAVEFORMATEX*>(format_.data())->cbSize = 0;
    auto* file = new bren::CFileStream();
    stream_ = bren::StreamRef(file);
    if (!file->Create(false, GENERIC_READ | GENERIC_WRITE, bren::SHARE_AS_ACCESSED, name)) {
        Drop();
        return E_FAIL;
    }
    writer_ = std::make_unique<CRiffWriter>(*file);
    CRiffWriter& w = *writer_;
    const std::uint32_t unknown = 0xFFFFFFFFu;
    // PCM keeps the 16-byte form; any other tag its whole format with the extra bytes.
    const DWORD fmtSize = format.wFormatTag == kPcm ? 16 : formatSize;
    if (!(w.Create(FourCc("RIFF"), kWave) && w.WriteChunk(FourCc("fmt "), format_.data(), fmtSize) &&
          w.Create(FourCc("fact")))) {
        Drop();
        return E_FAIL;
    }
    // For PCM this is 12 + 24 + 8 = 44 (RIFF header, fmt chunk, fact header), and the data begins
    // at 56.
    factAt_ = w.Tell();
    if (!(w.WriteU32(unknown) && w.Ascend() && w.Create(FourCc("data")))) {
        Drop();
        return E_FAIL;
    }
    dataStart_ = w.Tell();
    written_ = 0;
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    mode_ = kWrite;
    return S_OK;
}

bool CRiffWave::Flush()
{
    if (buffer_.empty())
        return true;
    const bool ok = writer_->Write(buffer_.data(), DWORD(buffer_.size()));
    // Emptied even after a failed write, so those bytes are not tried again.
    buffer_.clear();
    return ok;
}

HRESULT CRiffWave::Write(DWORD size, const std::uint8_t* data, DWORD* written)
{
    if (stream_.empty() || mode_ != kWrite)
        return CO_E_NOTINITIALIZED;
    if (data == nullptr || written == nullptr)
        return E_INVALIDARG;
    *written = 0;
    while (*written < size) {
        // *written counts bytes taken into the buffer; they reach the stream when it fills up or
        // at Close.
        const DWORD room = kBufferSize - DWORD(buffer_.size());
        const DWORD n = size - *written < room ? size - *written : room;
        buffer_.insert(buffer_.end(), data + *written, data + *written + n);
        *written += n;
        written_ += n;
        if (buffer_.size() == kBufferSize && !Flush())
            return E_FAIL;
    }
    return S_OK;
}

HRESULT CRiffWave::Read(DWORD size, std::uint8_t* data, DWORD* read)
{
    if (stream_.empty() || mode_ != kRead)
        return CO_E_NOTINITIALIZED;
    if (data == nullptr || read == nullptr)
        return E_INVALIDARG;
    *read = 0;
    // With dataSize_ 100 and readPosition_ 90, a request for 20 gives 10 bytes; the next gives 0
    // with S_OK, which is how the end of the data shows.
    const DWORD left = dataSize_ - readPosition_;
    const DWORD n = size < left ? size : left;
    if (n == 0)
        return S_OK;
    if (!stream_->Seek(LONG(dataStart_ + readPosition_), bren::STREAM_SEEK_BEGIN) || !stream_->Read(data, n))
        return E_FAIL;
    readPosition_ += n;
    *read = n;
    return S_OK;
}

HRESULT CRiffWave::Close()
{
    if (stream_.empty())
        return CO_E_NOTINITIALIZED;
    if (mode_ != kWrite) {
        Drop();
        return S_OK;
    }
    // The data chunk, then the RIFF chunk, take their sizes; "fact" says the file is complete.
    const std::uint32_t done = 0;
    // The flush comes first because Ascend measures sizes from the stream position. If it or an
    // Ascend fails, the chain stops and "fact" keeps its 0xFFFFFFFF.
    const bool ok = Flush() && writer_->Ascend() && writer_->Ascend() && writer_->Patch(factAt_, &done, 4);
    Drop();
    return ok ? S_OK : E_FAIL;
}

HRESULT CRiffWave::OpenForReading(const char* name)
{
    format_.clear();
    dataSize_ = 0;
    readPosition_ = 0;
    auto* file = new bren::CFileStream();
    stream_ = bren::StreamRef(file);
    if (!file->Open(true, GENERIC_READ, FILE_SHARE_READ, name)) {
        // Not a file: a sound the game's media provide under that name (or with ".wav"), read
        // from a copy in memory.
        stream_.release();
        bren::StreamRef resource = OpenResource(name);
        if (resource.empty())
            resource = OpenResource(std::string(name) + ".wav");
        if (resource.empty())
            return E_FAIL;
        const DWORD size = resource->GetSize();
        // STREAM_UNKNOWN would otherwise be taken for the length of the copy.
        if (size == 0 || size == bren::STREAM_UNKNOWN || !resource->Seek(0, bren::STREAM_SEEK_BEGIN))
            return E_FAIL;
        std::vector<std::uint8_t> copy(size);
        if (!resource->Read(copy.data(), size))
            return E_FAIL;
        stream_ = bren::StreamRef(new bren::CMemoryStream(copy.data(), size, bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED));
    }
    mode_ = kRead;
    const HRESULT hr = ReadHeader();
    // ReadHeader may have stored the format before missing the data chunk, and Drop does not clear
    // it.
    if (FAILED(hr)) {
        format_.clear();
        Drop();
    }
    return hr;
}

HRESULT CRiffWave::ReadHeader()
{
    CRiffReader reader(*stream_);
    RiffChunk riff, fmt, data;
    // A file that Close never completed still has the RIFF size 0 from Create and is refused here,
    // since ReadChunk wants at least 4 for the form type.
    if (!reader.ReadChunk(0, reader.Size(), riff) || riff.id != FourCc("RIFF") || riff.formType != kWave)
        return E_FAIL;
    if (!reader.Find(FourCc("fmt "), riff.data, riff.end(), fmt) || fmt.size < 16)
        return E_FAIL;
    // Two bytes longer than the 16 read next, so cbSize is 0 for PCM.
    std::vector<std::uint8_t> format(sizeof(WAVEFORMATEX), 0);
    if (!reader.ReadAt(fmt.data, format.data(), 16))
        return E_FAIL;
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(format.data());
    if (wave->wFormatTag != kPcm) {
        // The extra size and its bytes must both lie inside the chunk.
        WORD extra = 0;
        if (fmt.size < 18 || !reader.ReadAt(fmt.data + 16, &extra, 2) || 18u + extra > fmt.size)
            return E_FAIL;
        format.resize(sizeof(WAVEFORMATEX) + extra);
        // The resize may move the bytes, so the pointer is taken again.
        wave = reinterpret_cast<WAVEFORMATEX*>(format.data());
        wave->cbSize = extra;
        if (!reader.ReadAt(fmt.data + 18, format.data() + sizeof(WAVEFORMATEX), extra))
            return E_FAIL;
    }
    format_ = std::move(format);
    // Searched from the first chunk again, so "fmt " and "data" may come in either order. In a
    // file cut short, the size found is what is really there, which keeps Read inside the file.
    if (!reader.Find(FourCc("data"), riff.data, riff.end(), data))
        return E_FAIL;
    dataStart_ = data.data;
    dataSize_ = data.size;
    return S_OK;
}

} // namespace thv
