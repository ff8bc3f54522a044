// The model tool: its files read back through the model reader, and its source errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "tests/framework/scene/model_test_support.h"

namespace {

using namespace bren;

// Binary mode keeps the model bytes unchanged. A file that does not exist gives an empty string.
std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ModelToolTest : public modeltest::ModelTest {
protected:
    // Runs modeltool on source text; the exit code, with stderr in err.
    int Tool(const std::string& mode, const std::string& source, std::string* err = nullptr)
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the tool starts.
        std::ofstream(tmp_.path() / "src.txt") << source;
        const auto errFile = tmp_.path() / "stderr.txt";
        // Removes the previous run's output, so a file found afterwards can only come from this
        // run.
        std::filesystem::remove(tmp_.path() / "out");
        const std::string cmd = (thvtest::ToolsDir() / "modeltool").string() + " " + mode + " " +
                                (tmp_.path() / "src.txt").string() + " " + (tmp_.path() / "out").string() +
                                " 2>" + errFile.string();
        const int status = std::system(cmd.c_str());
        if (err)
            *err = Slurp(errFile);
        // system returns a wait status, which has to be unpacked to get the exit code; -1 marks a
        // run that did not end in a normal exit.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<BYTE> Out()
    {
        const std::string s = Slurp(tmp_.path() / "out");
        return std::vector<BYTE>(s.begin(), s.end());
    }
    thvtest::TempDir tmp_;
};

TEST_F(ModelToolTest, PackedTobWithSphereReadsBack)
{
    ASSERT_EQ(Tool("model", "kind tob\nversion 3\nname twin\nmaterial aADD t/x.bmp 1 0.5 0 1\n"
                            "frame a\nv 0 0 0 0xFF112233 0 0\nv 1 0 0 0xFF112233 1 0\nv 0 1 0 0xFF112233 0 1\n"
                            "frame b\nv 0 0 2 0xFF112233 0 0\nv 1 0 2 0xFF112233 1 0\nv 0 1 2 0xFF112233 0 1\n"
                            "face 0 1 2 0\nsphere 1 2 3 4\n"),
              0);
    CModel m;
    ReadInto(m, Out());
    ASSERT_TRUE(m.mesh);
    EXPECT_EQ(m.name, "twin");
    EXPECT_TRUE(dynamic_cast<CPackedTobMesh*>(m.mesh.get()));
    EXPECT_EQ(m.frameNames->at("b"), 1);
    EXPECT_EQ(m.materials[0].textureName, "t/x.bmp");
    EXPECT_EQ(m.materials[0].Colour().g, 0.5f);
    // The fourth number of the sphere line. The farthest vertex is only sqrt(14), about 3.74, from
    // the given centre, so 4 shows that the written radius is kept and not recomputed.
    EXPECT_EQ(m.sphereRadius, 4.0f);
    // Vertex 1 has z 0 in frame a and 2 in frame b, so reading the wrong frame would show.
    const auto v = Frame(m, 1);
    modeltest::ExpectVertex(v[1], modeltest::V(1, 0, 2, 0xFF112233u, 1, 0), "frame b");
}

TEST_F(ModelToolTest, SourceErrorsNameTheLine)
{
    // With one vertex only index 0 is valid, so "face 0 1 2 0" is reported for 1, the first index
    // out of range; in the same way one material allows only face material 0. In the last case two
    // frames need two transforms, and the error names the line of the only one given.
    struct Case {
        const char* mode;
        const char* source;
        const char* error;
    } cases[] = {
        {"model", "kind msh\nv 0 0 0 white 0 0\n", "src.txt: line 2: v X Y Z COLOUR U V\n"},
        {"model", "kind msh\nv 0 0 0 0 0 0\nface 0 1 2 0\n", "src.txt: line 3: index 1 not below the vertex count\n"},
        {"model", "kind msh\nmaterial m - 1 1 1 1\nv 0 0 0 0 0 0\nface 0 0 0 1\n",
         "src.txt: line 4: face material 1 not below the material count\n"},
        {"model", "name x\n", "src.txt: line 1: no kind line\n"},
        {"model", "kind msh\nversion 4\n", "src.txt: line 2: unknown or malformed line: version\n"},
        {"exframes", "frames a b\nnode 1\nt 0 0 0 0 0 0 1\n", "src.txt: line 3: node 1 needs one transform per frame\n"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(Tool(c.mode, c.source, &err), 1) << c.source;
        // The message begins with the full temporary path. Cutting after the last slash leaves
        // "src.txt: ...", which works as long as no expected error contains a slash itself.
        const std::string got = err.substr(err.rfind('/') == std::string::npos ? 0 : err.rfind('/') + 1);
        EXPECT_EQ(got, c.error) << c.source;
        EXPECT_FALSE(std::filesystem::exists(tmp_.path() / "out")) << c.source;
    }
}

} // namespace
