// modeltool: builds model files (".msh", ".tob") and extension-frame files from readable text.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/scene/model_writer.h"

namespace {

using namespace bren;

// Carries the place reached in the input and the error text between the readers and main. The
// readers advance line, and main prints error once when a step has returned false.
struct Source {
    std::string file;
    int line = 0;
    std::string error;
    bool Fail(const std::string& message)
    {
        // The first message is kept, so the report closest to the cause is the one printed.
        if (error.empty())
            error = file + ": line " + std::to_string(line) + ": " + message;
        // The fixed false result lets a caller report and stop in one step with return
        // src.Fail(...).
        return false;
    }
};

// The whole word has to be a number: "1.5" passes, while "1.5x" leaves end at the x and fails. out
// is written even when the result is false.
bool Float(const std::string& w, float& out)
{
    char* end = nullptr;
    out = std::strtof(w.c_str(), &end);
    return !w.empty() && end && *end == 0;
}

bool Unsigned(const std::string& w, unsigned long max, unsigned long& out)
{
    char* end = nullptr;
    // Base 0 lets the word choose its notation: "0xFF" is 255, "010" is octal and gives 8, and
    // "10" is 10.
    out = std::strtoul(w.c_str(), &end, 0);
    // strtoul accepts a minus sign and wraps the value, so "-1" would become a very large number;
    // the sign is refused here.
    return !w.empty() && w[0] != '-' && end && *end == 0 && out <= max;
}

// Reads the words from index from to the end of the line as floats. The total must match exactly:
// a material line with from 3 and count 4 needs 7 words, so surplus words fail too.
bool Floats(const std::vector<std::string>& words, std::size_t from, std::size_t count, float* out)
{
    if (words.size() != from + count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!Float(words[from + i], out[i]))
            return false;
    return true;
}

// Lines of words; '#' starts a comment.
bool ForEachLine(const std::string& path, Source& src, const std::function<bool(std::vector<std::string>&)>& handle)
{
    std::ifstream in(path);
    if (!in)
        return src.Fail("cannot open");
    std::string text;
    while (std::getline(in, text)) {
        // Counted before comments and blank lines are dropped, so that the number matches the one
        // an editor shows.
        ++src.line;
        // The cut happens before the split into words, so a '#' inside a word also ends the line:
        // "a#b" is read as "a".
        if (auto hash = text.find('#'); hash != std::string::npos)
            text.resize(hash);
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        // Lines without words are not handed on, which is why the handlers may read w[0] without a
        // check.
        if (!w.empty() && !handle(w))
            return false;
    }
    return true;
}

// Each branch tests the keyword together with the word count, so a known keyword with the wrong
// number of words ends in the last branch as malformed. Vertices join the newest frame, so the
// order of frame and v lines matters.
bool ReadModel(const std::string& path, ModelFileSource& m, Source& src)
{
    // Set by the handler and tested after the last line, because the kind line may stand anywhere
    // in the source.
    bool kindGiven = false;
    return ForEachLine(path, src, [&](std::vector<std::string>& w) {
        unsigned long n = 0;
        const std::string& k = w[0];
        if (k == "kind" && w.size() == 2 && (w[1] == "msh" || w[1] == "tob")) {
            m.tob = w[1] == "tob";
            kindGiven = true;
        } else if (k == "version" && w.size() == 2 && Unsigned(w[1], 3, n)) {
            // Unsigned has limited n to 3, so the narrowing loses nothing.
            m.version = BYTE(n);
        } else if (k == "name" && w.size() == 2) {
            m.name = w[1];
        } else if (k == "material" && w.size() == 7) {
            ModelFileMaterial mat;
            mat.name = w[1];
            // A word cannot be empty, so "-" stands for a material without a texture.
            mat.texture = w[2] == "-" ? "" : w[2];
            float c[4];
            if (!Floats(w, 3, 4, c))
                return src.Fail("material NAME TEXTURE|- R G B A");
            // The one colour of the line fills all three terms: "1 0.5 0 1" sets diffuse, ambient
            // and emissive to the same four values.
            mat.material.Diffuse = {c[0], c[1], c[2], c[3]};
            mat.material.Ambient = {c[0], c[1], c[2], c[3]};
            mat.material.Emissive = {c[0], c[1], c[2], c[3]};
            m.materials.push_back(mat);
        } else if (k == "frame" && w.size() == 2) {
            // frames and frameNames grow together, so one index serves both.
            m.frames.emplace_back();
            m.frameNames.push_back(w[1]);
        } else if (k == "v" && w.size() == 7) {
            float p[3], uv[2];
            unsigned long colour = 0;
            if (!Float(w[1], p[0]) || !Float(w[2], p[1]) || !Float(w[3], p[2]) ||
                !Unsigned(w[4], 0xFFFFFFFFul, colour) || !Float(w[5], uv[0]) || !Float(w[6], uv[1]))
                return src.Fail("v X Y Z COLOUR U V");
            // Vertices given before a frame line open a frame of their own, so a source with a
            // single frame needs no frame line.
            if (m.frames.empty()) {
                m.frames.emplace_back();
                m.frameNames.push_back("frame0");
            }
            m.frames.back().push_back(ModelVertex{p[0], p[1], p[2], D3DCOLOR(colour), uv[0], uv[1]});
        } else if (k == "face" && w.size() == 5) {
            unsigned long i[4];
            // The three vertex numbers must fit the 16-bit index type, while the material number
            // may use 32 bits.
            for (int j = 0; j < 4; ++j)
                if (!Unsigned(w[std::size_t(j) + 1], j < 3 ? 0xFFFFul : 0xFFFFFFFFul, i[j]))
                    return src.Fail("face A B C MATERIAL");
            // A face adds three indices and one material entry, so face f owns indices 3f to 3f+2
            // and faceMaterials[f].
            m.indices.insert(m.indices.end(), {WORD(i[0]), WORD(i[1]), WORD(i[2])});
            m.faceMaterials.push_back(DWORD(i[3]));
        } else if (k == "sphere" && w.size() == 5) {
            float s[4];
            if (!Floats(w, 1, 4, s))
                return src.Fail("sphere X Y Z RADIUS");
            m.sphereGiven = true;
            m.sphereCentre = D3DXVECTOR3(s[0], s[1], s[2]);
            m.sphereRadius = s[3];
        } else {
            return src.Fail("unknown or malformed line: " + k);
        }
        return true;
    }) && (kindGiven || src.Fail("no kind line"));
}

// A node line opens an empty list, and the t lines after it add to that newest node.
bool ReadExtensionFrames(const std::string& path, ExtensionFrameSource& x, Source& src)
{
    return ForEachLine(path, src, [&](std::vector<std::string>& w) {
        unsigned long n = 0;
        const std::string& k = w[0];
        if (k == "header" && w.size() == 2 && Unsigned(w[1], 0xFFFFFFFFul, n)) {
            x.header = DWORD(n);
        } else if (k == "extra" && w.size() == 2 && Unsigned(w[1], 0xFFFFFFFFul, n)) {
            x.extra = DWORD(n);
        } else if (k == "frames") {
            // Assigns instead of appending, so a second frames line replaces the first; the word
            // alone gives an empty list.
            x.frameNames.assign(w.begin() + 1, w.end());
        } else if (k == "node" && w.size() == 2 && Unsigned(w[1], 0xFFFFFFFFul, n)) {
            x.nodes.push_back({DWORD(n), {}});
        } else if (k == "t" && !x.nodes.empty()) {
            float f[7];
            if (!Floats(w, 1, 7, f))
                return src.Fail("t X Y Z QX QY QZ QW");
            // The branch condition has already ruled out an empty node list, so back() is valid. A
            // t line before the first node is reported as malformed instead.
            x.nodes.back().second.push_back(
                ExtensionTransform{f[0], f[1], f[2], D3DXQUATERNION(f[3], f[4], f[5], f[6])});
        } else {
            return src.Fail("unknown or malformed line: " + k);
        }
        return true;
    });
}

int Usage()
{
    std::cerr << "usage: modeltool model SOURCE.txt OUTPUT\n"
                 "       modeltool exframes SOURCE.txt OUTPUT\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Usage();
    const std::string mode = argv[1];
    Source src;
    src.file = argv[2];
    std::vector<BYTE> bytes;
    std::string error;
    bool ok = false;
    if (mode == "model") {
        ModelFileSource m;
        // The writer runs only after a complete read. Its message goes through Fail to gain the
        // file name, and the line number is then the last one read.
        ok = ReadModel(argv[2], m, src) && (WriteModelFile(m, bytes, error) || src.Fail(error));
    } else if (mode == "exframes") {
        ExtensionFrameSource x;
        ok = ReadExtensionFrames(argv[2], x, src) && (WriteExtensionFrameFile(x, bytes, error) || src.Fail(error));
    } else {
        return Usage();
    }
    if (!ok) {
        std::cerr << src.error << "\n";
        return 1;
    }
    // Opened after reading and building have succeeded, so a faulty source leaves an existing
    // output file as it was.
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::cerr << argv[3] << ": cannot write\n";
        return 1;
    }
    return 0;
}
