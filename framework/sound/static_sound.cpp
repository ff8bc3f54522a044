/*
 * Loads a sound file whole into one device buffer and then steers that buffer. The constructor
 * picks the loader by file kind; both loaders work out a PCM format and a byte size, have
 * MakeBuffer create the buffer, and copy the samples in. Playback, volume and pan calls go
 * straight to the buffer and do nothing, or answer 0, while buffer_ is empty. The volume limits
 * and the loop flag live in the object, so they are kept even without a buffer.
 */
#include "framework/sound/static_sound.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <vorbis/vorbisfile.h>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/io/ogg_vorbis.h"
#include "framework/sound/dsound8.h"
#include "framework/sound/pcm_format.h"

namespace bren {

namespace {

[[noreturn]] void Fail(const char* what) { throw Common::CException(what); }

} // namespace

CStaticSound8::CStaticSound8(const CSoundFileInfo& info)
{
    try {
        if (info.kind == SoundFileKind::Wave)
            LoadWave(*info.stream);
        else if (info.kind == SoundFileKind::Ogg)
            LoadOgg(info.stream);
        else
            Fail("CStaticSound8::CStaticSound8 UnknownFormat");
    } catch (...) {
        // The exception ends here, so the object counts as constructed and its destructor will
        // run.
        LogCaughtException();
    }
}

CStaticSound8::~CStaticSound8()
{
    if (!buffer_.empty())
        Stop(true);
}

void CStaticSound8::MakeBuffer(const WAVEFORMATEX& format, DWORD bytes)
{
    IDirectSoundBuffer8* b = CDSound8::GetInstance().CreateSoundBuffer(&format, bytes, kBufferFlags);
    // The test comes before buffer_ is set, so a failed creation leaves it empty, the state the
    // other methods check for.
    if (b == nullptr)
        Fail("CDSound8::CreateSoundBuffer");
    buffer_.reset_interface(b);
}

void CStaticSound8::LoadWave(CStream& s)
{
    char id[4];
    DWORD size = 0;
    if (!s.Read(id, 4) || std::memcmp(id, "RIFF", 4) != 0 || !s.ReadU32(size) || !s.Read(id, 4) ||
        std::memcmp(id, "WAVE", 4) != 0)
        Fail("File is not RIFF WAVE");

    WAVEFORMATEX format{};
    bool haveFormat = false;
    bool haveData = false;
    // With the format chunk first, samples go straight from the stream into the buffer. With the
    // data chunk first, no buffer can be made yet, so the bytes wait here until the loop has seen
    // both chunks. Chunks after that point are not read.
    std::vector<std::uint8_t> early; // data met before the format
    while (!haveFormat || !haveData) {
        if (!s.Read(id, 4))
            Fail(haveFormat ? "Nothing \"DATA\" Chunk" : "Nothing \"FMT0\" Chunk");
        DWORD chunk = 0;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (!s.ReadU32(chunk))
                Fail("Read \"FMT0\" Chunk");
            std::uint8_t head[kFormatChunkHead] = {};
            // Taking the smaller size keeps the read inside head and chunk - take from wrapping
            // below zero. The rest of a longer chunk is skipped by the seek.
            const DWORD take = chunk < sizeof head ? chunk : sizeof head;
            if (!s.Read(head, take) || chunk - take > StreamBytesLeft(s) ||
                (chunk > take && !s.Seek(static_cast<LONG>(chunk - take), STREAM_SEEK_CURRENT)))
                Fail("Read \"FMT0\" Chunk");
            if (!IsPcmFormatChunk(head, take))
                Fail("Unsupported Format");
            WAVEFORMATEX record{};
            std::memcpy(&record, head, take < sizeof record ? take : sizeof record);
            format = MakePcmFormat(record.nChannels, record.nSamplesPerSec, record.wBitsPerSample);
            if (!IsSupportedPcmFormat(format))
                Fail("Unsupported Format");
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!s.ReadU32(chunk))
                Fail("Read ChunkSize");
            // A damaged size never promises more than the file holds: the samples present
            // load, as the probe measured them.
            chunk = std::min<DWORD>(chunk, StreamBytesLeft(s));
            if (haveFormat) {
                MakeBuffer(format, chunk);
                if (!CDSound8::CopySoundBufferFromFile(buffer_.get(), s, chunk))
                    Fail("CDSound8::CopySoundBufferFromFile");
            } else {
                // The signed cast refuses an empty chunk and one of 2 GiB or more in a single
                // test, before memory is taken for it.
                if (static_cast<LONG>(chunk) <= 0)
                    throw Common::CNullPointerException("null");
                early.resize(chunk);
                if (!s.Read(early.data(), chunk))
                    Fail("Read \"DATA\" Chunk");
            }
            haveData = true;
        } else {
            if (!s.ReadU32(chunk) || chunk > StreamBytesLeft(s) || !s.Seek(static_cast<LONG>(chunk), STREAM_SEEK_CURRENT))
                Fail("SeekChunk");
        }
    }
    // Still empty means the data came before the format, so early holds the samples.
    if (buffer_.empty()) {
        MakeBuffer(format, static_cast<DWORD>(early.size()));
        if (!CDSound8::CopySoundBufferFromMemory(buffer_.get(), early.data(), static_cast<DWORD>(early.size())))
            Fail("CDSound8::CopySoundBufferFromMemory");
    }
}

void CStaticSound8::LoadOgg(const StreamRef& stream)
{
    COggVorbisFile ogg;
    if (ogg.Open(stream) != 0)
        Fail("CoggDecoder::Attach");
    OggVorbis_File* vf = ogg.GetFile();
    vorbis_info* info = vf ? ov_info(vf, -1) : nullptr;
    if (info == nullptr || info->channels <= 0 || info->channels > 2)
        Fail("Unsupported Format");
    const WAVEFORMATEX format =
        MakePcmFormat(static_cast<std::uint16_t>(info->channels), static_cast<std::uint32_t>(info->rate), 16);
    if (!IsSupportedPcmFormat(format))
        Fail("Unsupported Format");
    const ogg_int64_t samples = ov_pcm_total(vf, -1);
    // One sample covers all channels at 2 bytes each: 44100 stereo samples give 44100 * 2 * 2 =
    // 176400 bytes. A negative total, which vorbisfile returns on error, becomes -1 and fails the
    // range test below.
    const std::int64_t bytes = samples < 0 ? -1 : static_cast<std::int64_t>(samples) * info->channels * 2;
    if (bytes <= 0 || bytes > static_cast<std::int64_t>(DSBSIZE_MAX))
        Fail("CDSound8::CreateSoundBuffer");
    const auto length = static_cast<DWORD>(bytes);
    MakeBuffer(format, length);

    void* region = nullptr;
    DWORD regionBytes = 0;
    // The lock starts at offset 0 and spans the whole buffer, so it cannot wrap and no second
    // region is asked for. A shorter region counts as failure, since the decoder is told to write
    // length bytes.
    if (FAILED(buffer_->Lock(0, length, &region, &regionBytes, nullptr, nullptr, 0)) || region == nullptr ||
        regionBytes != length) {
        if (region)
            buffer_->Unlock(region, 0, nullptr, 0);
        Fail("IDirectSoundBuffer8::Lock");
    }
    int bitstream = 0;
    const std::int32_t got =
        ogg.ReadPcm(region, static_cast<std::int32_t>(length), false, 2, true, &bitstream);
    // The region began silent: a short decode leaves silence after what it gave.
    const HRESULT unlocked = buffer_->Unlock(region, length, nullptr, 0);
    // Checked only after Unlock, so that a failed decode does not leave the buffer locked.
    if (got == 0)
        Fail("CoggDecoder::ReadEx");
    if (FAILED(unlocked))
        Fail("IDirectSoundBuffer8::Unlock");
    buffer_->SetCurrentPosition(0);
    ogg.Close();
}

void CStaticSound8::Play()
{
    if (!buffer_.empty())
        buffer_->Play(0, 0, loop_ ? DSBPLAY_LOOPING : 0);
}

void CStaticSound8::Stop(bool rewind)
{
    if (buffer_.empty())
        return;
    buffer_->Stop();
    if (rewind)
        Rewind();
}

// Play is called for either value, so SetLoop(false) also starts a stopped sound.
void CStaticSound8::SetLoop(bool loop)
{
    loop_ = loop;
    if (!buffer_.empty())
        buffer_->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
}

void CStaticSound8::Rewind()
{
    if (!buffer_.empty())
        buffer_->SetCurrentPosition(0);
}

// Returns the volume after clamping, not the one asked for. Without a buffer it returns 0, which
// is also DirectSound's full volume, so the result does not show whether a buffer exists.
std::int32_t CStaticSound8::SetVolume(std::int32_t volume)
{
    if (buffer_.empty())
        return 0;
    const std::int32_t v = ClampVolume(volume, minVolume_, maxVolume_);
    buffer_->SetVolume(v);
    return v;
}

std::int32_t CStaticSound8::GetVolume()
{
    LONG v = 0;
    return !buffer_.empty() && SUCCEEDED(buffer_->GetVolume(&v)) ? v : 0;
}

// The current volume is moved first, under the old limits, and the new minimum is stored after.
// With the sound at -5000, a minimum of -2000 raises it to -2000; with the sound at -1000 only the
// limit changes. SetMaxVolume mirrors this downwards.
void CStaticSound8::SetMinVolume(std::int32_t volume)
{
    if (GetVolume() < volume)
        SetVolume(volume);
    minVolume_ = volume;
}

void CStaticSound8::SetMaxVolume(std::int32_t volume)
{
    if (GetVolume() > volume)
        SetVolume(volume);
    maxVolume_ = volume;
}

void CStaticSound8::SetPan(std::int32_t pan)
{
    if (!buffer_.empty())
        buffer_->SetPan(pan);
}

std::int32_t CStaticSound8::GetPan()
{
    LONG p = 0;
    return !buffer_.empty() && SUCCEEDED(buffer_->GetPan(&p)) ? p : 0;
}

float CStaticSound8::GetLength()
{
    WAVEFORMATEX format{};
    DSBCAPS caps{};
    // DirectSound requires dwSize to be set before GetCaps.
    caps.dwSize = sizeof caps;
    if (buffer_.empty() || FAILED(buffer_->GetFormat(&format, sizeof format, nullptr)) || FAILED(buffer_->GetCaps(&caps)))
        return 0.0f;
    return PcmBytesToMs(format, caps.dwBufferBytes);
}

std::uint32_t CStaticSound8::GetStatus()
{
    DWORD status = 0;
    return !buffer_.empty() && SUCCEEDED(buffer_->GetStatus(&status)) ? status : 0;
}

} // namespace bren
