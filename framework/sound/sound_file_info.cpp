/*
 * Opens a sound through the device and finds out what it holds by trying RIFF WAVE first and Ogg
 * Vorbis second on the same stream. Each probe clears the object and rewinds the stream itself, so
 * neither depends on where the other left off. The result is left in the public fields, and the
 * stream is kept, rewound, once a probe has accepted it. Sizes read from a WAVE file are checked
 * against the bytes left before they are used to skip or to describe samples.
 */
#include "framework/sound/sound_file_info.h"

#include <cstring>
#include <vorbis/vorbisfile.h>

#include "framework/core/log.h"
#include "framework/io/ogg_vorbis.h"
#include "framework/sound/dsound8.h"
#include "framework/sound/pcm_format.h"

namespace bren {

namespace {

// Exclusive limit for a WAVE file's size and for the decoded length of an Ogg file. It is far
// below the signed 32-bit maximum, so offsets and skips inside an accepted file survive the casts
// to LONG and int32_t.
constexpr std::uint32_t kMaxSoundBytes = 0x3FFFFFFF;

} // namespace

std::uint32_t StreamBytesLeft(const CStream& s)
{
    const DWORD size = s.GetSize();
    const DWORD at = s.Tell();
    // The last test keeps the unsigned subtraction from wrapping. With size 1000 and position 44
    // the result is 956.
    if (size == STREAM_UNKNOWN || at == STREAM_UNKNOWN || at > size)
        return 0;
    return size - at;
}

CSoundFileInfo::CSoundFileInfo() { Reset(); }

CSoundFileInfo::CSoundFileInfo(const std::string& name, bool withIntro)
{
    Reset();
    try {
        Probe(name, withIntro);
    } catch (...) {
        LogCaughtException();
        // Writing the name to the log can throw as well, so it has its own handler and the Reset
        // below is still reached.
        try {
            GetLogStream() << "FatalError " << name << '\n' << std::flush;
        } catch (...) {
            LogCaughtException();
        }
        Reset();
    }
}

void CSoundFileInfo::Probe(const std::string& name, bool withIntro)
{
    CDSound8& device = CDSound8::GetInstance();
    if (!device.IsInitialized())
        return;
    StreamRef opened = device.OpenSoundFile(name);
    if (opened.empty())
        return;
    if (ProbeWave(opened) || ProbeOgg(opened)) {
        // Stored only now because both probes begin with Reset, which releases this member; until
        // here the local reference keeps the stream open.
        stream = opened;
        stream->Seek(0, STREAM_SEEK_BEGIN);
    } else {
        Reset();
        kind = SoundFileKind::Unknown;
    }
    if (withIntro) {
        // The part is built without the intro flag, so the lookup goes one level deep and never
        // asks for an intro of the intro.
        ref_object<CSoundFileInfo> part(new CSoundFileInfo("_" + name, false));
        if (part->dataBytes != 0)
            intro = part;
    }
}

void CSoundFileInfo::Reset()
{
    kind = SoundFileKind::Invalid;
    dataBytes = 0;
    dataOffset = 0;
    std::memset(&format, 0, sizeof format);
    stream.release();
    intro.release();
}

// False lets Probe go on to Ogg, while true ends the search, even where the walk ran off the end
// and the kind is still Invalid. Do not pass this object's own stream member: Reset empties it
// before the argument is used.
bool CSoundFileInfo::ProbeWave(const StreamRef& ref)
{
    Reset();
    CStream& s = *ref;
    s.Seek(0, STREAM_SEEK_BEGIN);
    auto notWave = [this] {
        kind = SoundFileKind::Unknown;
        dataBytes = 0;
        dataOffset = 0;
        return false;
    };
    const DWORD size = s.GetSize();
    char id[4];
    DWORD riffSize = 0;
    if (size <= 34 || size >= kMaxSoundBytes || !s.Read(id, 4) || std::memcmp(id, "RIFF", 4) != 0 ||
        !s.ReadU32(riffSize) || !s.Read(id, 4) || std::memcmp(id, "WAVE", 4) != 0)
        return notWave();

    bool haveFormat = false;
    bool haveData = false;
    while (!haveFormat || !haveData) {
        if (!s.Read(id, 4))
            return true; // ran off the end: kind stays Invalid
        DWORD chunk = 0;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (!s.ReadU32(chunk))
                return false;
            std::uint8_t head[kFormatChunkHead] = {};
            // At most the head buffer is read, however long the chunk claims to be; take never
            // exceeds chunk, so chunk - take below cannot wrap.
            const DWORD take = chunk < sizeof head ? chunk : sizeof head;
            if (!s.Read(head, take))
                return false;
            if (chunk - take > StreamBytesLeft(s))
                return true; // the rest of the chunk lies past the end
            if (chunk > take && !s.Seek(static_cast<LONG>(chunk - take), STREAM_SEEK_CURRENT))
                return false;
            if (!IsPcmFormatChunk(head, take))
                return false;
            WAVEFORMATEX record{};
            // A 16-byte chunk is shorter than the 18-byte WAVEFORMATEX, whose remaining field then
            // stays zero. Only channels, rate and bits are taken from the file; the format is
            // rebuilt from these three.
            std::memcpy(&record, head, take < sizeof record ? take : sizeof record);
            format = MakePcmFormat(record.nChannels, record.nSamplesPerSec, record.wBitsPerSample);
            if (!IsSupportedPcmFormat(format))
                return false;
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!s.ReadU32(chunk))
                return false;
            const DWORD at = s.Tell();
            if (at == STREAM_UNKNOWN)
                return false;
            // A damaged size never promises more samples than the file holds.
            const std::uint32_t left = StreamBytesLeft(s);
            // A chunk that claims 5000 bytes with 956 left in the file is recorded as 956.
            dataBytes = chunk < left ? chunk : left;
            dataOffset = static_cast<std::int32_t>(at);
            haveData = true; // the walk goes on inside the samples
        } else {
            if (!s.ReadU32(chunk))
                return false;
            if (chunk > StreamBytesLeft(s))
                return true; // a skip past the end: the walk ran off
            if (!s.Seek(static_cast<LONG>(chunk), STREAM_SEEK_CURRENT))
                return false;
        }
    }
    kind = SoundFileKind::Wave;
    return true;
}

bool CSoundFileInfo::ProbeOgg(const StreamRef& ref)
{
    Reset();
    ref->Seek(0, STREAM_SEEK_BEGIN);
    auto notOgg = [this] {
        kind = SoundFileKind::Unknown;
        dataBytes = 0;
        dataOffset = 0;
        return false;
    };
    COggVorbisFile ogg;
    if (ogg.Open(ref) != 0)
        return notOgg();
    OggVorbis_File* vf = ogg.GetFile();
    vorbis_info* info = vf ? ov_info(vf, -1) : nullptr;
    if (info == nullptr)
        return notOgg();
    const ogg_int64_t samples = ov_pcm_total(vf, -1);
    // ov_pcm_total reports failure, such as a stream it cannot seek, as a negative number.
    if (samples < 0 || info->channels <= 0 || info->channels > 2)
        return notOgg();
    // Samples are counted per channel at 2 bytes each, so 44100 stereo samples make 176400 bytes.
    // The product is 64-bit so that the limit is tested before the value is narrowed.
    const std::int64_t bytes = static_cast<std::int64_t>(samples) * info->channels * 2;
    if (bytes >= kMaxSoundBytes)
        return notOgg();
    format = MakePcmFormat(static_cast<std::uint16_t>(info->channels), static_cast<std::uint32_t>(info->rate), 16);
    if (!IsSupportedPcmFormat(format))
        return false;
    dataOffset = 0;
    dataBytes = static_cast<std::uint32_t>(bytes);
    kind = SoundFileKind::Ogg;
    return true;
}

} // namespace bren
