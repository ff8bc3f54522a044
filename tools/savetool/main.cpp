// savetool: packs, unpacks, dumps and lists the backups of save files (".sav").
//   savetool pack SOURCE.xml OUTPUT.sav   a readable svml document packed as the game writes
//                                         saves: the blob codec (BREN), then zlib
//   savetool unpack SAVE OUTPUT.xml       the document text of a plain or packed save
//   savetool dump SAVE                    the document text on standard output
//   savetool backups SAVE                 the save's numbered, rename and version backups
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/io/codec.h"
#include "framework/io/file_stream.h"
#include "framework/io/xml_reader.h"
#include "framework/io/zlib.h"
#include "game/player/save_file.h"
#include "platform/win32/files.h"
#include "platform/win32/module.h"

namespace fs = std::filesystem;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: savetool pack SOURCE.xml OUTPUT.sav\n"
                         "       savetool unpack SAVE OUTPUT.xml\n"
                         "       savetool dump SAVE\n"
                         "       savetool backups SAVE\n");
    return 2;
}

bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Checks that the text is a whole XML document whose root is "svml".
class RootCheck : public bren::CXmlReader {
public:
    void OnStartElement(const char* name, const char**) override
    {
        if (root.empty())
            root = name;
    }
    std::string root;
};

// The document text of a save, through the game's own reader; false with a message.
bool Document(const std::string& path, std::string& text)
{
    bren::CFileStream file;
    // The tool takes host paths: hand them over in the framework's form.
    if (!file.Open(true, GENERIC_READ, bren::SHARE_AS_ACCESSED, platform::FrameworkPath(path))) {
        std::fprintf(stderr, "savetool: cannot open %s\n", path.c_str());
        return false;
    }
    bren::ByteArray bytes = thv::ReadSaveData(file);
    if (bytes.empty()) {
        std::fprintf(stderr, "savetool: %s is not a save (neither plain nor packed)\n", path.c_str());
        return false;
    }
    text.assign(reinterpret_cast<const char*>(bytes.get(0)), bytes.size());
    return true;
}

int Pack(const std::string& source, const std::string& output)
{
    std::string text;
    if (!ReadFile(source, text)) {
        std::fprintf(stderr, "savetool: cannot read %s\n", source.c_str());
        return 1;
    }
    RootCheck check;
    if (!bren::IsXmlText(text.data(), text.size()) ||
        check.Parse(text.data(), static_cast<int>(text.size()), true) != 1 || check.root != "svml") {
        std::fprintf(stderr, "savetool: %s is not an svml document (line %u: %s)\n", source.c_str(),
                     check.GetCurrentLineNumber(), check.GetErrorText());
        return 1;
    }
    if (text.size() > thv::kMaxSaveBytes) {
        std::fprintf(stderr, "savetool: %s is larger than a save may be\n", source.c_str());
        return 1;
    }
    bren::ByteArray blob = bren::EncodeBlob(text.data(), static_cast<std::uint32_t>(text.size()));
    bren::CZlib zlib(1024, 1024, -1);
    bren::ByteArray packed = zlib.Compress(blob.get(0), blob.size());
    if (packed.empty() || !WriteFile(output, std::string(reinterpret_cast<const char*>(packed.get(0)), packed.size()))) {
        std::fprintf(stderr, "savetool: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

int Backups(const std::string& save)
{
    const fs::path path(save);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string name = path.filename().string();
    auto show = [](const fs::path& p) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec))
            std::printf("%s\t%ju\n", p.string().c_str(), static_cast<std::uintmax_t>(fs::file_size(p, ec)));
    };
    for (int i = 0; i <= 9; ++i)
        show(folder / (name + ".bak" + std::to_string(i)));
    show(folder / (name + ".rn.bak"));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_directory() && entry.path().filename().string().rfind("backup", 0) == 0)
            show(entry.path() / (name + ".bak"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The reader logs what it refuses; keep that log under the temp folder, not beside the tool.
    platform::SetInstallRoot((fs::temp_directory_path() / "thv-tools").string());
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "pack" && argc == 4)
        return Pack(argv[2], argv[3]);
    if ((command == "unpack" && argc == 4) || (command == "dump" && argc == 3)) {
        std::string text;
        if (!Document(argv[2], text))
            return 1;
        if (command == "dump") {
            std::fwrite(text.data(), 1, text.size(), stdout);
            return 0;
        }
        if (!WriteFile(argv[3], text)) {
            std::fprintf(stderr, "savetool: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (command == "backups" && argc == 3)
        return Backups(argv[2]);
    return Usage();
}
