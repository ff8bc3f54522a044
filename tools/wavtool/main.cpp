// wavtool: builds RIFF WAVE files from a small text description of layered tones, noise and
// silence, for the sample media's sound effects and for test fixtures.
//
//   wavtool SOURCE.txt OUTPUT.wav
//
// See tools/README.md for the description language.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every failure in the tool is thrown as this type. Parse catches it to prepend the position in
// the source, and main prints the text.
struct Error {
    std::string text;
};

// An extra chunk requested by the source. PutChunk writes the id as it stands without checking it,
// so Parse must keep rejecting ids that are not exactly four characters.
struct Chunk {
    std::string id;
    std::string body;
    int place; // 0 before fmt, 1 between fmt and data, 2 after data
};

// One layered sound, with times in seconds and frequencies in hertz. A negative to or cutoffTo
// means no sweep, and a zero attack, decay or release switches off that part of the envelope.
struct Span {
    bool noise = false;
    double start = 0, length = 0, hz = 0, to = -1, amp = 0;
    double attack = 0.002, decay = 0, release = 0.005, pan = 0, cutoff = 0, cutoffTo = -1;
    std::string shape = "sine";
    std::uint32_t seed = 1;
};

struct Description {
    std::uint32_t rate = 22050;
    int channels = 1;
    int bits = 16;
    int fmtSize = 16;
    bool dataFirst = false;
    bool fact = false;
    // A minimum length in seconds. Render takes the larger of this and the end of the last span,
    // so it can pad the sound but never cut it; the default of -1 has no effect.
    double length = -1;
    std::vector<Chunk> chunks;
    std::vector<Span> spans;
};

// Accepts a word only if strtod consumes all of it, so "12x" is rejected. The empty check is
// needed because strtod stops at the terminator there too and would pass it as 0. Infinities, NaN
// and overflowing values fail isfinite.
double Number(const std::string& word, const std::string& what)
{
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0' || !std::isfinite(v))
        throw Error{"bad " + what + " \"" + word + "\""};
    return v;
}

// Reads the key=value words left in the stream after Parse has taken the positional ones. When a
// key is repeated, the last value wins.
void ReadOptions(Span& s, std::istringstream& in, double* cursor)
{
    bool placed = false;
    std::string word;
    while (in >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos)
            throw Error{"expected key=value, got \"" + word + "\""};
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        if (key == "at") {
            s.start = Number(value, key);
            placed = true;
        } else if (key == "shape") {
            if (value != "sine" && value != "square" && value != "triangle" && value != "saw")
                throw Error{"unknown shape \"" + value + "\""};
            s.shape = value;
        } else if (key == "seed") {
            s.seed = static_cast<std::uint32_t>(Number(value, key));
        } else {
            // Plain numeric options map straight to members, so a new one needs only an entry
            // here, plus a range check below if its values are limited.
            static const std::map<std::string, double Span::*> fields = {
                {"to", &Span::to},         {"attack", &Span::attack}, {"decay", &Span::decay},
                {"release", &Span::release}, {"pan", &Span::pan},   {"cutoff", &Span::cutoff},
                {"cutoff-to", &Span::cutoffTo}};
            auto it = fields.find(key);
            if (it == fields.end())
                throw Error{"unknown option \"" + key + "\""};
            s.*(it->second) = Number(value, key);
        }
    }
    if (s.start < 0 || s.length <= 0 || s.length > 60 || s.pan < -1 || s.pan > 1 || s.attack < 0 || s.decay < 0 ||
        s.release < 0)
        throw Error{"span out of range"};
    // Only spans without at= move the cursor. Lengths of 0.5, then 0.2 with at=0.1, then 0.3 start
    // at 0, 0.1 and 0.5, so placed spans layer over the sequence without shifting it.
    if (!placed) {
        s.start = *cursor;
        *cursor += s.length;
    }
}

Description Parse(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw Error{path + ": cannot open"};
    Description d;
    double cursor = 0;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        try {
            std::istringstream in(line);
            std::string word;
            // Blank lines are skipped, and # marks a comment only where the first word of a line
            // begins with it.
            if (!(in >> word) || word[0] == '#')
                continue;
            if (word == "format") {
                std::string r, c, b;
                if (!(in >> r >> c >> b))
                    throw Error{"format RATE CHANNELS BITS"};
                d.rate = static_cast<std::uint32_t>(Number(r, "rate"));
                d.channels = static_cast<int>(Number(c, "channels"));
                d.bits = static_cast<int>(Number(b, "bits"));
                if (d.rate < 1000 || d.rate > 192000 || d.channels < 1 || d.channels > 8 ||
                    (d.bits != 8 && d.bits != 16 && d.bits != 24))
                    throw Error{"format out of range"};
            } else if (word == "fmt-size") {
                std::string n;
                in >> n;
                d.fmtSize = static_cast<int>(Number(n, "size"));
                if (d.fmtSize != 16 && d.fmtSize != 18 && d.fmtSize != 40)
                    throw Error{"fmt-size is 16, 18 or 40"};
            } else if (word == "data-first") {
                d.dataFirst = true;
            } else if (word == "fact") {
                d.fact = true;
            } else if (word == "length") {
                std::string n;
                in >> n;
                d.length = Number(n, "length");
            } else if (word == "chunk") {
                Chunk c;
                std::string place;
                if (!(in >> c.id >> place) || c.id.size() != 4)
                    throw Error{"chunk ID before|between|after TEXT"};
                c.place = place == "before" ? 0 : place == "between" ? 1 : place == "after" ? 2 : -1;
                if (c.place < 0)
                    throw Error{"chunk place is before, between or after"};
                // The rest of the line is the chunk body, inner spaces included. Only the leading
                // spaces go, and when no text follows the body stays empty.
                std::getline(in, c.body);
                c.body.erase(0, c.body.find_first_not_of(' '));
                d.chunks.push_back(c);
            } else if (word == "tone" || word == "noise") {
                Span s;
                s.noise = word == "noise";
                std::string a, b, c;
                // Noise has no frequency word, so its second positional value is already the
                // amplitude.
                if (s.noise ? !(in >> a >> c) : !(in >> a >> b >> c))
                    throw Error{s.noise ? "noise LENGTH AMP [key=value...]" : "tone LENGTH HZ AMP [key=value...]"};
                s.length = Number(a, "length");
                s.hz = s.noise ? 0 : Number(b, "hz");
                s.amp = Number(c, "amplitude");
                ReadOptions(s, in, &cursor);
                d.spans.push_back(s);
            } else if (word == "silence") {
                std::string a;
                in >> a;
                const double n = Number(a, "length");
                if (n < 0 || n > 60)
                    throw Error{"silence out of range"};
                cursor += n;
                // Silence adds no span, so without this a silence at the end of the source would
                // not lengthen the output.
                d.length = std::max(d.length, cursor);
            } else {
                throw Error{"unknown statement \"" + word + "\""};
            }
        } catch (const Error& e) {
            // Rethrown with the path and line number in front, so helpers such as Number need not
            // know where their word came from.
            throw Error{path + ":" + std::to_string(number) + ": " + e.text};
        }
    }
    return d;
}

// Phase counts cycles, not radians, and only its fractional part matters. The triangle runs from
// -1 at 0 through 0 at 0.25 to 1 at 0.5, then back down.
double Wave(const std::string& shape, double phase)
{
    const double t = phase - std::floor(phase);
    if (shape == "square")
        return t < 0.5 ? 1.0 : -1.0;
    if (shape == "triangle")
        return t < 0.5 ? 4 * t - 1 : 3 - 4 * t;
    if (shape == "saw")
        return 2 * t - 1;
    return std::sin(2 * M_PI * t);
}

// Mixes every span into interleaved float frames.
std::vector<double> Render(const Description& d)
{
    double total = std::max(d.length, 0.0);
    for (const Span& s : d.spans)
        total = std::max(total, s.start + s.length);
    const std::size_t frames = static_cast<std::size_t>(std::llround(total * d.rate));
    std::vector<double> mix(frames * d.channels, 0.0);
    for (const Span& s : d.spans) {
        const std::size_t first = static_cast<std::size_t>(std::llround(s.start * d.rate));
        const std::size_t count = static_cast<std::size_t>(std::llround(s.length * d.rate));
        double phase = 0, low = 0;
        // Unsigned arithmetic wraps, so a given seed yields the same noise on every run. The
        // multiplication spreads neighbouring seeds far apart.
        std::uint32_t noise = s.seed * 2654435761u + 1;
        // Equal-power pan of the span over the first two channels.
        const double angle = (s.pan + 1) * M_PI / 4;
        // The factor of root two makes a centred pan exactly 1 on both channels; a full pan gives
        // about 1.41 on one side and 0 on the other.
        const double gains[2] = {d.channels > 1 ? std::cos(angle) * M_SQRT2 : 1.0,
                                 d.channels > 1 ? std::sin(angle) * M_SQRT2 : 1.0};
        // Start, length and total are rounded separately, so a span can overrun the buffer by a
        // frame. A start and length of 0.6 frames each round to first 1 and count 1, while the
        // total of 1.2 rounds to 1 frame.
        for (std::size_t i = 0; i < count && first + i < frames; ++i) {
            const double t = static_cast<double>(i) / d.rate;
            // Sweep position, from 0 on the first sample to 1 on the last. A one-sample span would
            // otherwise divide by zero.
            const double k = count > 1 ? static_cast<double>(i) / (count - 1) : 0;
            double env = 1;
            if (s.attack > 0 && t < s.attack)
                env *= t / s.attack;
            // Decay is a time constant: the level falls to about 37% after that many seconds. It
            // multiplies with the attack and release ramps, so all three may overlap.
            if (s.decay > 0)
                env *= std::exp(-t / s.decay);
            if (s.release > 0 && s.length - t < s.release)
                env *= (s.length - t) / s.release;
            double v;
            if (s.noise) {
                noise = noise * 1664525u + 1013904223u;
                // The top 24 bits of the state are scaled to the range from -1 up to just below 1.
                const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
                const double cutoff = s.cutoffTo >= 0 ? s.cutoff + (s.cutoffTo - s.cutoff) * k : s.cutoff;
                if (cutoff > 0) {
                    // One-pole low-pass filter. The coefficient is recomputed for each sample
                    // because the cutoff may be sweeping, while low carries the filter state
                    // across samples.
                    const double a = 1 - std::exp(-2 * M_PI * cutoff / d.rate);
                    low += (white - low) * a;
                    // Filtering removes energy, so narrower bands are boosted, up to four times.
                    // At a rate of 22050 the cap applies below about 689 Hz.
                    v = low * std::min(4.0, std::sqrt(d.rate / (2 * cutoff)));
                } else {
                    v = white;
                }
            } else {
                const double hz = s.to >= 0 ? s.hz + (s.to - s.hz) * k : s.hz;
                v = Wave(s.shape, phase);
                // Phase is accumulated rather than computed from t, which keeps the waveform
                // continuous while the frequency sweeps.
                phase += hz / d.rate;
            }
            for (int c = 0; c < d.channels; ++c)
                mix[(first + i) * d.channels + c] += v * s.amp * env * gains[c < 2 ? c : 0];
        }
    }
    return mix;
}

void Put16(std::string& b, std::uint32_t v)
{
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// The size field holds the body length without the pad byte, but the pad does count towards the
// size of the enclosing RIFF chunk.
void PutChunk(std::string& b, const std::string& id, const std::string& body)
{
    b += id;
    Put32(b, static_cast<std::uint32_t>(body.size()));
    b += body;
    if (body.size() % 2)
        b += '\0'; // RIFF pads odd chunks
}

std::string Build(const Description& d)
{
    const std::vector<double> mix = Render(d);
    const int bytesPer = d.bits / 8;
    std::string data;
    for (double v : mix) {
        // Layered spans simply add up and can exceed full scale, so the sum is clipped here before
        // conversion to integers.
        const double c = std::clamp(v, -1.0, 1.0);
        if (d.bits == 8) {
            // 8-bit samples are unsigned around 128, so -1, 0 and 1 become 1, 128 and 255.
            data += static_cast<char>(static_cast<std::uint8_t>(std::lround(c * 127) + 128));
        } else {
            const long max = (1L << (d.bits - 1)) - 1;
            const long s = std::lround(c * max);
            // Wider samples are signed and little-endian. Going through unsigned long gives two's
            // complement bytes, so -2 at 16 bits is written as FE FF.
            for (int i = 0; i < bytesPer; ++i)
                data += static_cast<char>((static_cast<unsigned long>(s) >> (8 * i)) & 0xFF);
        }
    }
    // Bytes in one frame across all channels. 16-bit mono at 22050 gives 2, and so a byte rate of
    // 44100.
    const std::uint32_t align = static_cast<std::uint32_t>(d.channels * bytesPer);
    std::string fmt;
    Put16(fmt, d.fmtSize == 40 ? 0xFFFE : 1);
    Put16(fmt, static_cast<std::uint32_t>(d.channels));
    Put32(fmt, d.rate);
    Put32(fmt, d.rate * align);
    Put16(fmt, align);
    Put16(fmt, static_cast<std::uint32_t>(d.bits));
    // Size of the extension that follows: 22 bytes for valid bits, mask and GUID, or 0 for the
    // 18-byte form. The fields must add up to fmtSize, as PutChunk records the actual length.
    if (d.fmtSize >= 18)
        Put16(fmt, d.fmtSize == 40 ? 22 : 0);
    if (d.fmtSize == 40) {
        Put16(fmt, static_cast<std::uint32_t>(d.bits)); // valid bits
        Put32(fmt, d.channels == 1 ? 0x4 : 0x3);         // channel mask
        // The PCM sub-format GUID.
        const unsigned char pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        fmt.append(reinterpret_cast<const char*>(pcm), 16);
    }
    std::string body = "WAVE";
    auto extras = [&](int place) {
        for (const Chunk& c : d.chunks)
            if (c.place == place)
                PutChunk(body, c.id, c.body);
    };
    std::string fact;
    // The fact chunk holds the number of frames, not the number of individual samples.
    Put32(fact, static_cast<std::uint32_t>(mix.size() / d.channels));
    extras(0);
    if (d.dataFirst) {
        PutChunk(body, "data", data);
        extras(1);
        PutChunk(body, "fmt ", fmt);
    } else {
        PutChunk(body, "fmt ", fmt);
        if (d.fact)
            PutChunk(body, "fact", fact);
        extras(1);
        PutChunk(body, "data", data);
    }
    extras(2);
    std::string out = "RIFF";
    // The RIFF size covers everything after these eight bytes, including "WAVE". Ten 16-bit mono
    // frames with a plain fmt chunk give 4 + 24 + 28 = 56.
    Put32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wavtool SOURCE.txt OUTPUT.wav\n");
        return 2;
    }
    try {
        // The whole file is built in memory before the output is opened, so a bad source never
        // leaves a half-written file.
        const std::string bytes = Build(Parse(argv[1]));
        std::ofstream out(argv[2], std::ios::binary);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            throw Error{std::string(argv[2]) + ": cannot write"};
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text.c_str());
        // Unwinding has already closed the stream by now. Any failure removes the output, even a
        // file left by an earlier run, so a build cannot pick up a stale result.
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
