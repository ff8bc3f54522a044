#pragma once
// PCM sources of the streaming sound: an optional intro part played once and a main part that
// loops, each read and sought by itself. TwavDecoder hands out a WAVE file's sample data as it
// stands, ToggDecoder decodes Ogg Vorbis to 16-bit signed little-endian PCM. Intro bytes are
// played in the main part's format.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "framework/io/ogg_vorbis.h"
#include "framework/io/stream.h"
#include "framework/sound/sound_file_info.h"

namespace bren {

class TDecoder {
public:
    virtual ~TDecoder() = default;
    virtual std::uint32_t GetTotalSize() = 0;
    virtual std::uint32_t GetMainSize() = 0;
    virtual std::uint32_t GetIntroSize() = 0;
    virtual const WAVEFORMATEX* GetFormat() = 0;
    virtual bool HasIntro() = 0;
    virtual bool IsIntroDone() = 0;
    virtual bool IsInIntro() = 0;
    virtual void SetIntroDone(bool done) = 0;
    // Both parts back to their start, the intro not done.
    virtual void Rewind() = 0;
    // Bytes read; 0 at the end of the part, negative for a decoder error.
    virtual std::int32_t ReadIntro(void* destination, std::uint32_t bytes) = 0;
    virtual std::int32_t ReadMain(void* destination, std::uint32_t bytes) = 0;
    virtual bool SeekIntro(std::uint32_t position) = 0;
    virtual bool SeekMain(std::uint32_t position) = 0;
};

class TFileDecoder : public TDecoder {
public:
    explicit TFileDecoder(const CSoundFileInfo& info);

    std::uint32_t GetTotalSize() override { return GetIntroSize() + GetMainSize(); }
    std::uint32_t GetMainSize() override { return mainSize_; }
    std::uint32_t GetIntroSize() override { return intro_.empty() ? 0 : intro_->dataBytes; }
    const WAVEFORMATEX* GetFormat() override { return &format_; }
    bool HasIntro() override { return !intro_.empty(); }
    bool IsIntroDone() override { return introDone_; }
    bool IsInIntro() override { return HasIntro() && !IsIntroDone(); }
    void SetIntroDone(bool done) override { introDone_ = done; }
    void Rewind() override;

protected:
    SoundFileKind kind_;
    std::uint32_t mainSize_;
    std::uint32_t mainOffset_;
    WAVEFORMATEX format_;
    StreamRef main_;
    ref_object<CSoundFileInfo> intro_;
    bool introDone_ = false;
};

// Reads only inside each file's data chunk, so a chunk after it is never played as noise.
class TwavDecoder : public TFileDecoder {
public:
    // Raises "File is Null" for an info without a stream.
    explicit TwavDecoder(const CSoundFileInfo& info);

    std::int32_t ReadIntro(void* destination, std::uint32_t bytes) override;
    std::int32_t ReadMain(void* destination, std::uint32_t bytes) override;
    // Positions in bytes of sample data.
    bool SeekIntro(std::uint32_t position) override;
    bool SeekMain(std::uint32_t position) override;

private:
    std::uint32_t introRead_ = 0;
    std::uint32_t mainRead_ = 0;
};

class ToggDecoder : public TFileDecoder {
public:
    // Raises "File is Null", "ToggDecoder::Attach Main" or "ToggDecoder::Attach Intro".
    explicit ToggDecoder(const CSoundFileInfo& info);
    ~ToggDecoder() override;

    std::int32_t ReadIntro(void* destination, std::uint32_t bytes) override;
    std::int32_t ReadMain(void* destination, std::uint32_t bytes) override;
    // Positions in sample frames.
    bool SeekIntro(std::uint32_t position) override;
    bool SeekMain(std::uint32_t position) override;

private:
    COggVorbisFile intro_decoder_;
    COggVorbisFile main_decoder_;
};

} // namespace bren
