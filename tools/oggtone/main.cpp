// oggtone: writes Ogg Vorbis sounds of the sample media: a sine test tone, or music rendered
// from a score (see tools/README.md).
//   oggtone OUTPUT [--seconds S] [--hz F] [--rate R] [--channels C]
//   oggtone music SCORE OUTPUT
// The output is the same for the same arguments (fixed stream serial number).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <vorbis/vorbisenc.h>

#include "tools/oggtone/oggtone.h"

namespace {

// Returns 2, which tells a bad command line apart from a failed run, which ends with 1.
int Usage() {
    std::fprintf(stderr, "usage: oggtone OUTPUT [--seconds S] [--hz F] [--rate R] [--channels C]\n"
                         "       oggtone music SCORE OUTPUT\n");
    return 2;
}

// libogg hands out a page as two buffers, and the header must reach the file before the body. A
// short write of either one counts as a failure.
bool WritePage(std::FILE* out, const ogg_page& page) {
    return std::fwrite(page.header, 1, page.header_len, out) == static_cast<size_t>(page.header_len) &&
           std::fwrite(page.body, 1, page.body_len, out) == static_cast<size_t>(page.body_len);
}

} // namespace

namespace oggtone {

// Samples pass through the analysis buffer, blocks, packets and pages. Once set up, the encoder
// objects are released in the reverse order of their creation on both ways out.
bool WriteOgg(const std::string& output, long rate, const std::vector<std::vector<float>>& planes, float quality) {
    const int channels = static_cast<int>(planes.size());
    // The first plane sets the length for all channels, so the other planes must be at least as
    // long.
    const long frames = planes.empty() ? 0 : static_cast<long>(planes[0].size());
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        std::fprintf(stderr, "oggtone: encoder set-up failed\n");
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "oggtone");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x54485631); // fixed serial: reproducible files

    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "oggtone: cannot write %s\n", output.c_str());
        ogg_stream_clear(&os);
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
        return false;
    }
    // After a failed write no more pages are written, but the loop below still drains the encoder,
    // because reaching its end is what stops the loop.
    bool ok = true;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // The flush closes the page behind the codebooks, since Ogg Vorbis wants the first audio
    // packet to begin on a fresh page.
    while (ogg_stream_flush(&os, &page) != 0)
        ok = ok && WritePage(out, page);

    const long step = 1024;
    bool ended = false;
    for (long done = 0; !ended;) {
        // n becomes 0 once the samples are used up: 11025 frames go in as ten rounds of 1024, one
        // of 785 and a last one of 0.
        const long n = done < frames ? std::min(step, frames - done) : 0;
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (int c = 0; c < channels; ++c)
                std::copy(planes[c].begin() + done, planes[c].begin() + done + n, buffer[c]);
            done += n;
        }
        // A count of 0 tells libvorbis that the input has ended, so that it marks its last packet
        // as the end of the stream.
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // No packet is passed here, so the finished packets come out of the bitrate manager
            // below.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    ok = ok && WritePage(out, page);
                    if (ogg_page_eos(&page))
                        ended = true;
                }
            }
        }
        // When the end page has not come out by the normal path, this pushes out what is still
        // buffered. Setting `ended` in any case keeps the loop from running for ever.
        if (n == 0 && !ended) {
            while (ogg_stream_flush(&os, &page) != 0) {
                ok = ok && WritePage(out, page);
                if (ogg_page_eos(&page))
                    ended = true;
            }
            ended = true;
        }
    }
    // fclose stands first so that it runs even after a failed write. It can fail itself when the
    // last buffered bytes cannot be stored.
    ok = std::fclose(out) == 0 && ok;
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    if (!ok)
        std::fprintf(stderr, "oggtone: write failed for %s\n", output.c_str());
    return ok;
}

} // namespace oggtone

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    if (std::strcmp(argv[1], "music") == 0)
        return argc == 4 ? oggtone::Music(argv[2], argv[3]) : Usage();
    const std::string output = argv[1];
    double seconds = 0.5, hz = 440.0;
    long rate = 22050;
    int channels = 1;
    // Options are taken in pairs. An odd word at the end is not read here and is refused by the
    // remainder test below.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--seconds")
            seconds = std::atof(value);
        else if (key == "--hz")
            hz = std::atof(value);
        else if (key == "--rate")
            rate = std::atol(value);
        else if (key == "--channels")
            channels = std::atoi(value);
        else
            return Usage();
    }
    if ((argc - 2) % 2 != 0 || seconds <= 0 || seconds > 60 || rate < 8000 || rate > 96000 ||
        channels < 1 || channels > 2)
        return Usage();

    const long frames = static_cast<long>(seconds * rate);
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels), std::vector<float>(frames));
    for (long i = 0; i < frames; ++i) {
        // Time comes from the frame index and not from a running sum, so rounding errors do not
        // build up. The factor 0.5 keeps the sine at half of full scale.
        const double t = static_cast<double>(i) / rate;
        const float v = static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979 * hz * t));
        for (int c = 0; c < channels; ++c)
            planes[c][i] = v;
    }
    return oggtone::WriteOgg(output, rate, planes, 0.1f) ? 0 : 1;
}
