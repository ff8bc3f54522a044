/*
 * Reads PCM from a main part and an optional intro, each with a position of its own. The wave
 * decoder counts the bytes read of each part and bounds its reads by the chunk size, while the Ogg
 * decoder leaves the position to Vorbis. Both constructors throw when the main stream is missing,
 * so later calls use it unchecked. The caller chooses which part to read; reading never changes
 * the intro flag.
 */
#include "framework/sound/decoder.h"

#include <algorithm>
#include <vorbis/vorbisfile.h>

#include "framework/core/exception.h"

namespace bren {

namespace {

[[noreturn]] void Fail(const char* what) { throw Common::CException(what); }

// Reads up to `bytes` of a data chunk of `size` bytes of which `done` were read already.
std::int32_t ReadChunk(CStream& stream, void* destination, std::uint32_t bytes, std::uint32_t size,
                       std::uint32_t& done)
{
    // The comparison keeps the unsigned subtraction from wrapping. With size 100, done 90 and
    // bytes 40, left is 10 and only 10 bytes are read. The cap keeps the count within the signed
    // result.
    const std::uint32_t left = done < size ? size - done : 0;
    const std::uint32_t want = std::min<std::uint32_t>({bytes, left, 0x7FFFFFFF});
    if (want == 0 || destination == nullptr)
        return 0;
    const DWORD got = stream.ReadSome(destination, want);
    // Advances by what arrived, not by what was asked, so a short read continues at the right
    // byte.
    done += got;
    return static_cast<std::int32_t>(got);
}

} // namespace

TFileDecoder::TFileDecoder(const CSoundFileInfo& info)
    : kind_(info.kind), mainSize_(info.dataBytes), mainOffset_(static_cast<std::uint32_t>(info.dataOffset)),
      format_(info.format), main_(info.stream), intro_(info.intro)
{
}

void TFileDecoder::Rewind()
{
    // Position 0 means the start in both units, bytes for wave and sample frames for Ogg, so one
    // Rewind serves both decoders.
    SetIntroDone(false);
    if (HasIntro())
        SeekIntro(0);
    SeekMain(0);
}

TwavDecoder::TwavDecoder(const CSoundFileInfo& info) : TFileDecoder(info)
{
    if (main_.empty())
        Fail("File is Null");
    SeekMain(0);
    if (HasIntro())
        SeekIntro(0);
}

std::int32_t TwavDecoder::ReadIntro(void* destination, std::uint32_t bytes)
{
    if (intro_.empty() || intro_->stream.empty())
        return 0;
    return ReadChunk(*intro_->stream, destination, bytes, intro_->dataBytes, introRead_);
}

std::int32_t TwavDecoder::ReadMain(void* destination, std::uint32_t bytes)
{
    return ReadChunk(*main_, destination, bytes, mainSize_, mainRead_);
}

bool TwavDecoder::SeekIntro(std::uint32_t position)
{
    if (intro_.empty() || intro_->stream.empty())
        return false;
    introRead_ = std::min(position, intro_->dataBytes);
    return intro_->stream->Seek(static_cast<LONG>(intro_->dataOffset + introRead_), STREAM_SEEK_BEGIN);
}

bool TwavDecoder::SeekMain(std::uint32_t position)
{
    // A position past the end is clamped to it, so the next read gives 0. With mainOffset_ 44,
    // position 1000 seeks to stream byte 1044.
    mainRead_ = std::min(position, mainSize_);
    return main_->Seek(static_cast<LONG>(mainOffset_ + mainRead_), STREAM_SEEK_BEGIN);
}

ToggDecoder::ToggDecoder(const CSoundFileInfo& info) : TFileDecoder(info)
{
    if (main_.empty())
        Fail("File is Null");
    // Vorbis needs the headers at the start of the file, so the stream goes back to 0 and not to a
    // data offset.
    main_->Seek(0, STREAM_SEEK_BEGIN);
    if (main_decoder_.Open(main_) != 0)
        Fail("ToggDecoder::Attach Main");
    if (!intro_.empty() && !intro_->stream.empty()) {
        intro_->stream->Seek(0, STREAM_SEEK_BEGIN);
        if (intro_decoder_.Open(intro_->stream) != 0)
            Fail("ToggDecoder::Attach Intro");
    }
}

ToggDecoder::~ToggDecoder()
{
    // The decoders are closed while the base class still holds their streams.
    main_decoder_.Close();
    intro_decoder_.Close();
}

std::int32_t ToggDecoder::ReadIntro(void* destination, std::uint32_t bytes)
{
    int bitstream = 0;
    return intro_decoder_.ReadPcm(destination, static_cast<std::int32_t>(std::min<std::uint32_t>(bytes, 0x7FFFFFFF)),
                                  false, 2, true, &bitstream);
}

std::int32_t ToggDecoder::ReadMain(void* destination, std::uint32_t bytes)
{
    int bitstream = 0;
    return main_decoder_.ReadPcm(destination, static_cast<std::int32_t>(std::min<std::uint32_t>(bytes, 0x7FFFFFFF)),
                                 false, 2, true, &bitstream);
}

bool ToggDecoder::SeekIntro(std::uint32_t position)
{
    OggVorbis_File* vf = intro_decoder_.GetFile();
    return vf != nullptr && ov_pcm_seek(vf, position) == 0;
}

bool ToggDecoder::SeekMain(std::uint32_t position)
{
    // ov_pcm_seek counts sample frames and answers 0 on success: byte 4000 of 16-bit stereo is
    // frame 1000.
    OggVorbis_File* vf = main_decoder_.GetFile();
    return vf != nullptr && ov_pcm_seek(vf, position) == 0;
}

} // namespace bren
