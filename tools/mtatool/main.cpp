// mtatool: builds key-frame table files (.mta) from their readable source and dumps them back.
//   mtatool build <source.txt> <out.mta>
//   mtatool dump <file.mta> [<out.txt>]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/mtatool/mta_source.h"

namespace {

bool ReadAll(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal, so only a bad stream counts as a read error.
    return !in.bad();
}

bool WriteAll(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so the test below also sees a failure in writing the last bytes,
    // such as on a full disk.
    out.close();
    return static_cast<bool>(out);
}

// Exit code 2 marks a wrong call, as opposed to 1 for a command that failed.
int Usage()
{
    std::cerr << "usage: mtatool build <source.txt> <out.mta>\n"
                 "       mtatool dump <file.mta> [<out.txt>]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "build" && argc == 4) {
        std::string text, error;
        if (!ReadAll(argv[2], text)) {
            std::cerr << "mtatool: cannot read " << argv[2] << "\n";
            return 1;
        }
        mtatool::Source source;
        std::vector<std::uint8_t> bytes;
        // BuildFile runs only on a fully parsed source, and whichever step fails has filled error.
        if (!mtatool::ParseSource(text, source, error) || !mtatool::BuildFile(source, bytes, error)) {
            std::cerr << argv[2] << ": " << error << "\n";
            return 1;
        }
        if (!WriteAll(argv[3], bytes.data(), bytes.size())) {
            std::cerr << "mtatool: cannot write " << argv[3] << "\n";
            // Removes what was written so far, so that a cut-off table is not taken for a finished
            // one.
            std::remove(argv[3]);
            return 1;
        }
        return 0;
    }
    if (command == "dump" && (argc == 3 || argc == 4)) {
        std::string raw, text, error;
        if (!ReadAll(argv[2], raw)) {
            std::cerr << "mtatool: cannot read " << argv[2] << "\n";
            return 1;
        }
        // 0x7FFFFFFF is the largest signed 32-bit value. DumpFile passes the size on as a DWORD
        // and seeks with LONG offsets, so larger files are refused before the bytes are copied.
        if (raw.size() > 0x7FFFFFFF) {
            std::cerr << argv[2] << ": file too large\n";
            return 1;
        }
        std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
        if (!mtatool::DumpFile(bytes, text, error)) {
            std::cerr << argv[2] << ": " << error << "\n";
            return 1;
        }
        if (argc == 4) {
            if (!WriteAll(argv[3], text.data(), text.size())) {
                std::cerr << "mtatool: cannot write " << argv[3] << "\n";
                return 1;
            }
        } else {
            // Without an output path the text goes to standard output, while errors go to standard
            // error and do not mix with it.
            std::cout << text;
        }
        return 0;
    }
    return Usage();
}
