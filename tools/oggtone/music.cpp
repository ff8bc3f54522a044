// oggtone music: renders a small score (voices, an intro and a looping main section) into
// Ogg Vorbis. The main section's tails (release, echo) wrap around to its start, so the piece
// loops without a seam.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/oggtone/oggtone.h"

namespace oggtone {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The settings of one voice line; the defaults stand for options that the line leaves out. Times
// are in seconds, and pan runs from -1 (left) to 1 (right).
struct Voice {
    std::string shape = "sine";
    double amp = 0.2;
    double attack = 0.005;
    double decay = 0.0; // exponential time constant; 0: held at the sustain level
    double sustain = 1.0;
    double release = 0.05;
    double pan = 0.0;
    double send = 0.0; // into the echo
    double detune = 0.0; // cents of a second oscillator, 0: none
};

// Start and length are counted in beats from the start of the section; RenderVoice turns them into
// frames.
struct Note {
    std::vector<double> hz; // empty: a rest; a drum hit holds one entry of 0
    double beat = 0;
    double beats = 1;
};

// Parse fills this completely before any sound is made, so a tempo or echo line counts for the
// whole piece wherever it stands.
struct Score {
    long rate = 44100;
    double tempo = 120;
    double echoBeats = 0.75;
    double echoFeedback = 0.0;
    float quality = 0.3f;
    std::map<std::string, Voice> voices;
    std::vector<std::string> order;
    // section -> voice -> notes
    std::map<std::string, std::map<std::string, std::vector<Note>>> sections;
    std::map<std::string, std::map<std::string, double>> ends; // where the next note starts
};

struct Error {
    std::string text;
};

// Music catches the Error and prints its text, so a bad line ends the run before any file is
// written.
[[noreturn]] void Fail(const std::string& file, int line, const std::string& text)
{
    throw Error{file + ":" + std::to_string(line) + ": " + text};
}

double ParseNumber(const std::string& text, const std::string& file, int line)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so the whole word counts only if `end`
    // has reached the terminator. It would also accept infinities and NaN, which are refused here.
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        Fail(file, line, "not a number: " + text);
    return v;
}

// "A4", "C#3", "Bb2" -> Hz (A4 = 440).
double PitchHz(const std::string& name, const std::string& file, int line)
{
    static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        Fail(file, line, "not a note: " + name);
    int semi = kSemis[name[0] - 'A'];
    std::size_t at = 1;
    if (name[at] == '#') {
        ++semi;
        ++at;
    } else if (name[at] == 'b') {
        --semi;
        ++at;
    }
    const int octave = static_cast<int>(ParseNumber(name.substr(at), file, line));
    // Bb2 gives semi 11 - 1 = 10, midi 3 * 12 + 10 = 46 and about 116.5 Hz. Cb4 gives semi -1 and
    // midi 59, the same as B3, so an accidental may cross the octave.
    const int midi = (octave + 1) * 12 + semi;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Directives are tried first, then lines that begin with a known voice name, whose other words are
// notes. A voice must therefore be defined above its first notes.
Score Parse(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw Error{"cannot read " + path};
    Score s;
    std::string section;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            // A # starts a comment only at the beginning of a word, so C#3 stays whole.
            if (word[0] == '#')
                break;
            w.push_back(word);
        }
        if (w.empty())
            continue;
        const std::string& key = w[0];
        if (key == "rate" && w.size() == 2) {
            s.rate = static_cast<long>(ParseNumber(w[1], path, line));
        } else if (key == "tempo" && w.size() == 2) {
            s.tempo = ParseNumber(w[1], path, line);
        } else if (key == "quality" && w.size() == 2) {
            s.quality = static_cast<float>(ParseNumber(w[1], path, line));
        } else if (key == "echo" && w.size() == 3) {
            s.echoBeats = ParseNumber(w[1], path, line);
            s.echoFeedback = ParseNumber(w[2], path, line);
        } else if (key == "voice" && w.size() >= 4) {
            Voice v;
            v.shape = w[2];
            static const char* kShapes[] = {"sine", "square", "triangle", "saw", "pulse", "kick", "snare", "hat"};
            if (std::find(std::begin(kShapes), std::end(kShapes), v.shape) == std::end(kShapes))
                Fail(path, line, "unknown shape: " + v.shape);
            v.amp = ParseNumber(w[3], path, line);
            for (std::size_t i = 4; i < w.size(); ++i) {
                const auto eq = w[i].find('=');
                if (eq == std::string::npos)
                    Fail(path, line, "expected key=value: " + w[i]);
                const std::string k = w[i].substr(0, eq);
                const double value = ParseNumber(w[i].substr(eq + 1), path, line);
                if (k == "attack") v.attack = value;
                else if (k == "decay") v.decay = value;
                else if (k == "sustain") v.sustain = value;
                else if (k == "release") v.release = value;
                else if (k == "pan") v.pan = value;
                else if (k == "send") v.send = value;
                else if (k == "detune") v.detune = value;
                else Fail(path, line, "unknown option: " + k);
            }
            if (!s.voices.count(w[1]))
                s.order.push_back(w[1]);
            // A later line for the same name replaces all the settings. Rendering starts after
            // parsing, so notes written earlier get the new ones too.
            s.voices[w[1]] = v;
        } else if (key == "section" && w.size() == 2) {
            section = w[1];
            if (section != "intro" && section != "main")
                Fail(path, line, "sections are intro and main");
        } else if (s.voices.count(key)) {
            if (section.empty())
                Fail(path, line, "notes outside a section");
            const bool drum = s.voices[key].shape == "kick" || s.voices[key].shape == "snare" ||
                              s.voices[key].shape == "hat";
            // One cursor for each voice in each section, 0 at first use. Voices so run side by
            // side, and a further line of a voice goes on where its last one stopped.
            double& at = s.ends[section][key];
            for (std::size_t i = 1; i < w.size(); ++i) {
                // TOKEN[:BEATS][*COUNT]
                std::string token = w[i];
                int count = 1;
                // The count is cut off first and the length second, from the end of the token
                // inwards. C4+E4:2*3 gives count 3, 2 beats and the chord C4+E4, and moves the
                // cursor on by 6 beats.
                if (const auto star = token.find('*'); star != std::string::npos) {
                    count = static_cast<int>(ParseNumber(token.substr(star + 1), path, line));
                    token = token.substr(0, star);
                }
                Note n;
                if (const auto colon = token.find(':'); colon != std::string::npos) {
                    n.beats = ParseNumber(token.substr(colon + 1), path, line);
                    token = token.substr(0, colon);
                }
                if (n.beats <= 0 || count < 1 || count > 4096)
                    Fail(path, line, "bad length or count: " + w[i]);
                // A hit needs one entry, because RenderVoice skips a note without any and sizes
                // its phase memory by them. On a pitched voice x goes to PitchHz and is refused.
                if (token == "x" && drum) {
                    n.hz.push_back(0.0);
                } else if (token != "r") {
                    std::size_t from = 0;
                    // The <= lets an empty last piece through to PitchHz, so C4+ or a bare :2 is
                    // an error and not a shorter chord or a rest.
                    while (from <= token.size()) {
                        auto plus = token.find('+', from);
                        if (plus == std::string::npos)
                            plus = token.size();
                        n.hz.push_back(PitchHz(token.substr(from, plus - from), path, line));
                        from = plus + 1;
                    }
                }
                for (int k = 0; k < count; ++k) {
                    n.beat = at;
                    // Rests are stored too, so a section made of rests alone still exists and has
                    // a length.
                    s.sections[section][key].push_back(n);
                    at += n.beats;
                }
            }
        } else {
            Fail(path, line, "cannot read: " + text);
        }
    }
    // The entry is made by the first note or rest, so a section line alone is not enough.
    if (!s.sections.count("main"))
        throw Error{path + ": no main section"};
    // Tested at the end, as these lines may stand anywhere. Rendering divides by both values.
    if (s.rate < 8000 || s.rate > 96000 || s.tempo <= 0)
        throw Error{path + ": bad rate or tempo"};
    return s;
}

// One oscillator sample at phase p (cycles).
double Wave(const std::string& shape, double p)
{
    // Keeps the fraction of the cycle, so callers can let the phase grow. The triangle rises from
    // -1 at 0 to 1 at 0.5 and falls back; a shape without a test of its own gives a sine.
    const double f = p - std::floor(p);
    if (shape == "square")
        return f < 0.5 ? 1.0 : -1.0;
    if (shape == "pulse")
        return f < 0.25 ? 1.0 : -1.0;
    if (shape == "triangle")
        return f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f;
    if (shape == "saw")
        return 2.0 * f - 1.0;
    return std::sin(2.0 * kPi * f);
}

// A reproducible noise value.
double Noise(std::uint32_t& state)
{
    // The unsigned state wraps at 32 bits. The low 8 bits, the least random ones in such a
    // generator, are dropped, and the other 24 are mapped to -1 up to just below 1: 0x80000000
    // gives 8388608 / 8388608 - 1 = 0.
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
}

// Adds the voice's notes into left/right (and the echo send); a sample at or past `length`
// wraps to the start when `wrap`, else is dropped.
void RenderVoice(const Score& s, const Voice& v, const std::vector<Note>& notes, bool wrap, std::size_t length,
                 std::vector<float>& left, std::vector<float>& right, std::vector<float>& send)
{
    const double framesPerBeat = 60.0 / s.tempo * s.rate;
    // The squares of the two gains add up to 1, so a sound keeps its power wherever it is placed.
    // pan -1 gives 1 and 0, and the middle gives about 0.707 on both sides.
    const double gl = std::cos((v.pan + 1.0) * kPi / 4.0);
    const double gr = std::sin((v.pan + 1.0) * kPi / 4.0);
    // Each call starts from the same state, so a render can be repeated exactly, while the hits
    // within one voice go on through the sequence and differ.
    std::uint32_t noise = 0x1234567u;
    for (const Note& n : notes) {
        if (n.hz.empty())
            continue;
        // Rounded from the absolute beat, so errors do not add up from note to note. At tempo 120
        // and 44100 Hz a beat is 22050 frames.
        const std::size_t start = static_cast<std::size_t>(std::llround(n.beat * framesPerBeat));
        const double held = n.beats * framesPerBeat / s.rate; // seconds
        double total = held + v.release;
        // Drums have their decay built in and take no release. A hit ends at its written length or
        // at the limit, whichever comes first.
        if (v.shape == "kick" || v.shape == "snare" || v.shape == "hat")
            total = std::min(held, v.shape == "hat" ? 0.08 : 0.35);
        const std::size_t frames = static_cast<std::size_t>(total * s.rate);
        std::vector<double> phase(n.hz.size() * 2, 0.0);
        double hp = 0.0; // the hat's high-pass memory
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / s.rate;
            // With attack 0 the test is already false at t = 0, so there is no division by zero.
            double env = t < v.attack ? t / v.attack : 1.0;
            // A decay falls towards the sustain level; without one the note holds at it.
            env *= v.decay > 0 ? v.sustain + (1.0 - v.sustain) * std::exp(-t / v.decay) : v.sustain;
            // Past the written length the level falls in a straight line over the release. The
            // other branch fades the last 4 ms of a sound without a release, such as a drum hit,
            // which would otherwise stop with a click.
            if (t > held)
                env *= std::max(0.0, 1.0 - (t - held) / std::max(v.release, 1e-3));
            else if (total - t < 0.004)
                env *= (total - t) / 0.004;
            double x = 0.0;
            if (v.shape == "kick") {
                const double f = 45.0 + 110.0 * std::exp(-t / 0.04);
                // The pitch falls from 155 Hz towards 45 Hz, so the phase is summed step by step;
                // f * t would not follow a changing frequency.
                phase[0] += f / s.rate;
                x = std::sin(2.0 * kPi * phase[0]) * std::exp(-t / 0.14);
            } else if (v.shape == "snare") {
                phase[0] += 185.0 / s.rate;
                x = 0.6 * Noise(noise) * std::exp(-t / 0.09) + 0.5 * std::sin(2.0 * kPi * phase[0]) * std::exp(-t / 0.05);
            } else if (v.shape == "hat") {
                const double r = Noise(noise);
                // The difference between neighbouring noise values takes out the low frequencies
                // and leaves the hiss.
                x = (r - hp) * std::exp(-t / 0.025);
                hp = r;
            } else {
                for (std::size_t k = 0; k < n.hz.size(); ++k) {
                    // Each pitch owns two phases, the even slot for the main oscillator and the
                    // odd one for its detuned copy. A detune of 10 cents multiplies the frequency
                    // by about 1.0058.
                    phase[2 * k] += n.hz[k] / s.rate;
                    x += Wave(v.shape, phase[2 * k]);
                    if (v.detune != 0.0) {
                        phase[2 * k + 1] += n.hz[k] * std::pow(2.0, v.detune / 1200.0) / s.rate;
                        x += Wave(v.shape, phase[2 * k + 1]);
                    }
                }
                // Together with the next line this divides the sum by the square root of the
                // number of pitches: four pitches are divided by 4 and multiplied by 2. The
                // detuned pair is simply averaged.
                x /= static_cast<double>(n.hz.size()) * (v.detune != 0.0 ? 2.0 : 1.0);
                x *= std::sqrt(static_cast<double>(n.hz.size()));
            }
            const double y = x * env * v.amp;
            std::size_t at = start + i;
            // The remainder also covers a tail longer than the section: with length 100, index 250
            // lands on 50. Without wrapping, the later samples lie past the end as well, so the
            // note can stop.
            if (at >= length) {
                if (!wrap)
                    break;
                at %= length;
            }
            left[at] += static_cast<float>(y * gl);
            right[at] += static_cast<float>(y * gr);
            // The send is mono: it takes the sample after envelope and amp but before the pan.
            send[at] += static_cast<float>(y * v.send);
        }
    }
}

std::vector<std::vector<float>> RenderSection(const Score& s, const std::string& name, bool wrap)
{
    double beats = 0;
    for (const auto& [voice, end] : s.ends.at(name))
        beats = std::max(beats, end);
    // The longest voice, rounded up to a whole beat, sets the length: 15.5 beats become 16, which
    // is 352800 frames at tempo 120 and 44100 Hz.
    beats = std::ceil(beats);
    const std::size_t length = static_cast<std::size_t>(std::llround(beats * 60.0 / s.tempo * s.rate));
    std::vector<float> left(length), right(length), send(length);
    for (const auto& [voice, notes] : s.sections.at(name))
        RenderVoice(s, s.voices.at(voice), notes, wrap, length, left, right, send);
    // A ping-pong echo of the send; on a loop it runs twice around so its tail wraps in.
    if (s.echoFeedback > 0 && length > 0) {
        const std::size_t delay = static_cast<std::size_t>(s.echoBeats * 60.0 / s.tempo * s.rate);
        // The index arithmetic below needs a delay shorter than the section; with any other delay
        // the echo is left out. 0.75 beats at tempo 120 and 44100 Hz make 16537 frames.
        if (delay > 0 && delay < length) {
            std::vector<float> el(length, 0.0f), er(length, 0.0f);
            // On a loop the first `delay` frames read the end of the buffers as the pass before
            // left it, so further passes carry the tail round. Without a loop, one pass has all it
            // needs.
            const int passes = wrap ? 3 : 1;
            for (int pass = 0; pass < passes; ++pass) {
                for (std::size_t i = 0; i < length; ++i) {
                    // The value `length` stands for a time before the start, which the next two
                    // lines read as silence.
                    const std::size_t from = i >= delay ? i - delay : (wrap ? i + length - delay : length);
                    // The send enters on the left, and each side then feeds the other. With
                    // feedback 0.4 a hit returns at 1 left, 0.4 right and 0.16 left, mixed in
                    // below at 0.5, 0.2 and 0.08.
                    const float inL = from < length ? send[from] + static_cast<float>(s.echoFeedback) * er[from] : 0.0f;
                    const float inR = from < length ? static_cast<float>(s.echoFeedback) * el[from] : 0.0f;
                    el[i] = inL;
                    er[i] = inR;
                }
            }
            for (std::size_t i = 0; i < length; ++i) {
                left[i] += 0.5f * el[i];
                right[i] += 0.5f * er[i];
            }
        }
    }
    return {left, right};
}

float Peak(const std::vector<std::vector<float>>& planes)
{
    float peak = 0.0f;
    for (const auto& p : planes)
        for (float v : p)
            peak = std::max(peak, std::fabs(v));
    return peak;
}

void Scale(std::vector<std::vector<float>>& planes, float by)
{
    for (auto& p : planes)
        for (float& v : p)
            v *= by;
}

} // namespace

int Music(const std::string& scorePath, const std::string& output)
{
    try {
        const Score s = Parse(scorePath);
        auto main = RenderSection(s, "main", true);
        std::vector<std::vector<float>> intro;
        if (s.sections.count("intro"))
            intro = RenderSection(s, "intro", false);
        // One level for both parts, below full scale.
        const float peak = std::max(Peak(main), intro.empty() ? 0.0f : Peak(intro));
        // A peak of 1.6 gives the factor 0.5; quieter pieces are left as they are, and silence
        // does not reach the division. One factor for both parts keeps their balance.
        if (peak > 0.8f) {
            Scale(main, 0.8f / peak);
            if (!intro.empty())
                Scale(intro, 0.8f / peak);
        }
        // The main part is written first, so when the intro fails the main file stays and the exit
        // code is 1.
        if (!WriteOgg(output, s.rate, main, s.quality))
            return 1;
        if (!intro.empty()) {
            const std::filesystem::path out(output);
            const std::string introPath = (out.parent_path() / ("_" + out.filename().string())).string();
            if (!WriteOgg(introPath, s.rate, intro, s.quality))
                return 1;
        }
        return 0;
    } catch (const Error& e) {
        std::fprintf(stderr, "oggtone: %s\n", e.text.c_str());
        return 1;
    }
}

} // namespace oggtone
