#pragma once
// A sound file opened by name and probed: RIFF WAVE or Ogg Vorbis, where its samples lie, how
// many bytes of PCM it holds and in which format; it keeps the open stream, and with the intro
// flag the intro part ("_" + name) when that holds sound data.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "platform/sound/dsound.h"

namespace bren {

// Bytes from the stream's position to its end; 0 when either is unknown. Sizes read from a
// sound file are checked against it before anything is allocated or skipped.
std::uint32_t StreamBytesLeft(const CStream& stream);

enum class SoundFileKind : std::int32_t {
    Unknown = 0, // opened, no supported format
    Invalid = 1, // not opened, or the walk ran off the end before both chunks
    Wave = 2,
    Ogg = 3,
};

class CSoundFileInfo {
public:
    // Never fails: every outcome shows in the kind.
    CSoundFileInfo(const std::string& name, bool withIntro);
    // Nothing opened yet (kind Invalid); for probing a stream of one's own.
    CSoundFileInfo();

    void Reset();
    bool ProbeWave(const StreamRef& stream);
    bool ProbeOgg(const StreamRef& stream);

    SoundFileKind kind = SoundFileKind::Invalid;
    // Wave: the data chunk's size, bounded by the bytes the file really holds after it.
    // Ogg: the whole stream decoded to 16-bit PCM.
    std::uint32_t dataBytes = 0;
    // Wave: where the first sample byte lies; Ogg: 0.
    std::int32_t dataOffset = 0;
    WAVEFORMATEX format{};
    StreamRef stream;
    ref_object<CSoundFileInfo> intro;

private:
    void Probe(const std::string& name, bool withIntro);
};

} // namespace bren
