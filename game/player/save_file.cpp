/*
 * Checks save names, reads save data back into XML text, and writes saves so that a failed write
 * leaves the previous one in place. WriteSaveFile turns the node tree into text, copies a save of
 * another version aside and passes the text to CSaveFileWriter. The writer parses it as a test,
 * encodes and compresses it into a temporary file, reads that back, copies the present save to a
 * numbered backup and only then renames the temporary file over it. Files that have to go are put
 * on a list that the writer's destructor works through. ReadSaveData undoes the two layers in
 * reverse order, or takes plain XML as it is.
 */
#include "game/player/save_file.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/path.h"
#include "framework/core/text.h"
#include "framework/io/codec.h"
#include "framework/io/file_stream.h"
#include "framework/io/xml_reader.h"
#include "framework/io/zlib.h"
#include "game/app/version.h"
#include "game/player/player.h"
#include "game/resource/media.h"
#include "platform/win32/clock.h"
#include "platform/win32/encoding.h"
#include "platform/win32/files.h"

namespace thv {

namespace {

// Counted in bytes, so a two-byte character uses up two of them.
constexpr std::size_t kMaxNameBytes = 64;

// The hook and the durable flag belong to the whole program, not to one writer: setting either
// affects every CSaveFileWriter.
CSaveFileWriter::StepHook g_stepHook = nullptr;
bool g_durable = true;

void Step(int step)
{
    if (g_stepHook)
        g_stepHook(step);
}

// Returns false so that a failing step can log its number and leave in one statement.
bool LogSaveError(int n)
{
    bren::WriteLog(bren::FormatString("save_err(%d)", n));
    return false;
}

// The last-write time of a file as one number; 0 when it cannot be read.
std::uint64_t WriteTime(const std::string& path)
{
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(find);
    // With the high half shifted up, two times compare as plain integers, and a later time is the
    // larger number.
    return (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// The size of a file; -1 when it cannot be read.
std::int64_t FileBytes(const std::string& path)
{
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return -1;
    FindClose(find);
    // The low half is unsigned, so a size with bit 31 set does not spill into the high half.
    return (std::int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Whether the file holds exactly the bytes.
bool HoldsBytes(const std::string& path, const bren::ByteArray& bytes)
{
    // A share mode of 0 makes the open fail while another handle to the file is open, and that
    // counts as a mismatch.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // One byte more than expected is asked for, so that a longer file shows: for 100 bytes the
    // read asks for 101, and a result of 101 fails the comparison of sizes.
    std::string read(bytes.size() + 1, '\0');
    DWORD got = 0;
    const bool ok = ReadFile(file, read.data(), static_cast<DWORD>(read.size()), &got, nullptr);
    CloseHandle(file);
    return ok && got == bytes.size() && std::memcmp(read.data(), bytes.get(0), got) == 0;
}

} // namespace

namespace {

bool IsRefusedByte(unsigned char c)
{
    switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|': return true;
    default: return false;
    }
}

// The character at i (one or two bytes) when it is a dot or a blank, else empty.
std::string EdgeCharacter(const std::string& name, std::size_t i)
{
    if (name[i] == '.' || name[i] == ' ')
        return name.substr(i, 1);
    // The full-width blank.
    if (i + 1 < name.size() && static_cast<unsigned char>(name[i]) == 0x81 && static_cast<unsigned char>(name[i + 1]) == 0x40)
        return name.substr(i, 2);
    return std::string();
}

void AddOnce(std::string* refused, const std::string& character)
{
    if (refused && refused->find(character) == std::string::npos)
        *refused += character;
}

} // namespace

// The first fault in order of weight wins: empty or too long, then a control byte, then refused
// characters, then a dot or blank at either end. Only the last two kinds fill the refused list,
// each character once: "a:b*c:" gives ":*".
SaveNameFault CheckSaveName(const std::string& name, std::string* refused)
{
    if (name.empty())
        return SaveNameFault::Empty;
    if (name.size() > kMaxNameBytes)
        return SaveNameFault::TooLong;
    SaveNameFault fault = SaveNameFault::None;
    std::size_t last = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        last = i;
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The second byte of a two-byte character can have the value of a backslash or a bar.
        // Stepping over both bytes keeps it from being taken for one.
        if (platform::IsLeadByte(c) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F)
            return SaveNameFault::Control;
        if (IsRefusedByte(c)) {
            AddOnce(refused, name.substr(i, 1));
            fault = SaveNameFault::Characters;
        } else if (c == '.' && i + 1 < name.size() && name[i + 1] == '.') {
            AddOnce(refused, ".");
            fault = SaveNameFault::Characters;
        }
    }
    if (fault != SaveNameFault::None)
        return fault;
    // Windows drops dots and blanks at the end of a file name, so two names could mean one file.
    // The variable last is the start of the final character, not the final byte, because the
    // full-width blank is recognised by its first byte. In a name of one character both positions
    // are the same, and AddOnce reports it once.
    for (const std::size_t at : {std::size_t{0}, last}) {
        const std::string edge = EdgeCharacter(name, at);
        if (!edge.empty()) {
            AddOnce(refused, edge);
            fault = SaveNameFault::Edge;
        }
    }
    return fault;
}

bool IsSafeSaveName(const std::string& name) { return CheckSaveName(name) == SaveNameFault::None; }

bool IsUsableUserName(const std::string& name)
{
    // Windows ignores letter case in file names, so "System" is refused as well.
    return IsSafeSaveName(name) && bren::CompareNoCase(name.c_str(), "system") != 0;
}

std::string UserSavePath(const std::string& userName)
{
    // The bare name is checked for its own last character, which ".sav" would hide: "abc " fails
    // here but would pass as "abc .sav". The second check applies the length limit to the complete
    // file name, which leaves 60 bytes for the user name.
    if (!IsSafeSaveName(userName) || !IsSafeSaveName(userName + ".sav"))
        return std::string();
    return GetSaveFolder() + userName + ".sav";
}

bren::StreamRef OpenSaveStream(const std::string& savePath)
{
    // The argument has to be a bare file name: a path separator makes the check fail and gives an
    // empty stream.
    if (!IsSafeSaveName(savePath))
        return bren::StreamRef();
    auto* file = new bren::CFileStream();
    // The reference holds the new stream before Open is tried, so the object is released when the
    // open fails and the resource is used instead.
    bren::StreamRef stream(static_cast<bren::CStream*>(file));
    if (file->Open(true, GENERIC_READ, bren::SHARE_AS_ACCESSED, GetSaveFolder() + savePath))
        return stream;
    return OpenResource(savePath);
}

std::vector<std::string> ListSaveBackups(const std::string& saveFile)
{
    std::vector<std::pair<std::uint64_t, std::string>> found;
    for (int i = 0; i <= 9; ++i) {
        const std::string name = bren::FormatString("%s.bak%d", saveFile.c_str(), i);
        const std::string path = GetSaveFolder() + name;
        // The name is checked before the disk is asked. An empty backup has size 0 and a missing
        // one -1, so both are passed over.
        if (IsSafeSaveName(name) && FileBytes(path) > 0)
            found.emplace_back(WriteTime(path), name);
    }
    // Newest first; backups with equal times stay in the order of their numbers.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> names;
    for (auto& [time, name] : found)
        names.push_back(std::move(name));
    return names;
}

bren::ByteArray ReadSaveData(bren::CStream& stream, const std::string& name)
{
    const std::string of = name.empty() ? name : ":" + name;
    const DWORD position = stream.Tell();
    if (position == bren::STREAM_UNKNOWN) {
        bren::WriteLog("Failed GetPos" + of);
        return bren::ByteArray();
    }
    const DWORD size = stream.GetSize();
    // Only what lies after the current position counts: size 100 at position 20 gives 80. An
    // unknown size, or a position past the end, gives 0.
    const DWORD count = size == bren::STREAM_UNKNOWN || size < position ? 0 : size - position;
    if (bren::IsXmlStream(stream)) {
        bren::ByteArray text = bren::MakeUnfilledByteArray(count);
        if (count == 0 || count > kMaxSaveBytes || !stream.Read(text.get(0), count)) {
            bren::WriteLog("Failed Load Read" + of);
            return bren::ByteArray();
        }
        return text;
    }
    // Returns to the position noted at entry, so that the packed data is read from its first byte,
    // whatever the test for XML has consumed.
    if (!stream.Seek(static_cast<LONG>(position), bren::STREAM_SEEK_BEGIN)) {
        bren::WriteLog("Failed Seek" + of);
        return bren::ByteArray();
    }
    bren::ByteArray packed = bren::MakeUnfilledByteArray(count);
    if (count > kMaxSaveBytes || (count != 0 && !stream.Read(packed.get(0), count))) {
        bren::WriteLog("Failed Read" + of);
        return bren::ByteArray();
    }
    bren::CZlib zlib(1024, 1024, -1);
    // Decompression comes first because the writer encodes and then compresses.
    bren::ByteArray inflated = zlib.Decompress(packed.get(0), count, kMaxSaveBytes + 5);
    if (inflated.empty()) {
        bren::WriteLog("Failed DecodeA" + of);
        return bren::ByteArray();
    }
    bren::ByteArray text = bren::DecodeBlob(inflated.get(0), inflated.size());
    if (text.empty()) {
        bren::WriteLog("Failed DecodeB" + of);
        return bren::ByteArray();
    }
    return text;
}

namespace {

// The body of a save text goes into blocks of a fixed size that are copied once, into the array
// returned: a string growing by doubling copied it again at every growth, each time into fresh pages.
struct BlockSink : std::streambuf {
    // 200000 bytes fill three blocks of 65536 and put 3392 bytes into a fourth.
    static constexpr std::size_t kBlock = 64 * 1024;
    std::vector<std::string> blocks;
    std::size_t size = 0;
    std::string& Room()
    {
        // Every block but the last is full, and the block returned has room for at least one byte.
        // The reserved capacity means that filling it never moves its contents.
        if (blocks.empty() || blocks.back().size() == kBlock) {
            blocks.emplace_back();
            blocks.back().reserve(kBlock);
        }
        return blocks.back();
    }
    int_type overflow(int_type c) override
    {
        // This buffer sets up no put area, so single characters arrive here one by one. An
        // end-of-file value stores nothing and still reports success.
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            Room().push_back(traits_type::to_char_type(c));
            ++size;
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::size_t left = static_cast<std::size_t>(n); left != 0;) {
            std::string& block = Room();
            // A write may straddle two blocks: with 65000 bytes in the current one, 1000 bytes are
            // split into 536 and 464.
            const std::size_t part = std::min(left, kBlock - block.size());
            block.append(s, part);
            s += part;
            left -= part;
        }
        size += static_cast<std::size_t>(n);
        return n;
    }
};

} // namespace

bren::ByteArray MakeSaveText(const bren::XmlNodeRef& root)
{
    BlockSink sink;
    std::ostream body(&sink);
    if (root.empty() || !root->Write(body, std::string()))
        return bren::ByteArray();
    // One OR over every byte (no exit per byte: the compiler runs it a vector at a time).
    unsigned char high = 0;
    for (const std::string& block : sink.blocks)
        for (const char c : block)
            high |= static_cast<unsigned char>(c);
    // The top bit survives the OR if any byte has it, so a result below 0x80 proves that the body
    // is pure ASCII.
    const bool ascii = high < 0x80;
    if (!ascii) {
        // Converted to UTF-8 as a whole, as the document writer does it.
        std::string text;
        // Blocks are cut at byte counts, so a two-byte character may lie across two of them; they
        // are joined before the conversion.
        text.reserve(sink.size);
        for (const std::string& block : sink.blocks)
            text += block;
        bren::CMemoryStream document(static_cast<DWORD>(text.size() + 64), GENERIC_READ | GENERIC_WRITE,
                                     bren::GROWTH_DOUBLE);
        if (!bren::WriteXmlDocument(text.data(), text.size(), document) || document.GetSize() == 0)
            return bren::ByteArray();
        return bren::MakeByteArray(document.GetBuffer().get(0), document.GetSize());
    }
    // The document writer's declaration for plain ASCII text (what it writes before an empty one).
    bren::CMemoryStream declaration(64, GENERIC_READ | GENERIC_WRITE, bren::GROWTH_DOUBLE);
    if (!bren::WriteXmlDocument("", 0, declaration) || declaration.GetSize() == 0)
        return bren::ByteArray();
    const std::size_t head = declaration.GetSize();
    // The sizes of the blocks add up to sink.size, so the copies below fill this array exactly.
    bren::ByteArray text = bren::MakeUnfilledByteArray(static_cast<std::uint32_t>(head + sink.size));
    std::memcpy(text.get(0), declaration.GetBuffer().get(0), head);
    std::size_t at = head;
    for (const std::string& block : sink.blocks) {
        std::memcpy(text.get(0) + at, block.data(), block.size());
        at += block.size();
    }
    return text;
}

bool WriteSaveFile(const std::string& userName, const bren::XmlNodeRef& root, const CSaveVersion& recorded)
{
    bren::ByteArray text = MakeSaveText(root);
    // A tree that cannot be written stops here, before anything on the disk is touched.
    if (text.empty())
        return false;
    const std::string path = UserSavePath(userName);
    if (path.empty())
        return LogSaveError(33);
    const std::string folder = GetSaveFolder();
    // A save recorded by another version is copied to a folder named after that version before it
    // is replaced. A later copy for the same version overwrites the earlier one, and a failed copy
    // is logged without stopping the save.
    if (recorded.major != GetVersionMajor() || recorded.minor != GetVersionMinor()) {
        const std::string backupFolder =
            folder + bren::FormatString("backup%s\\", FormatVersion(recorded.major, recorded.minor).c_str());
        if (!bren::DirectoryExists(backupFolder))
            bren::MakeDirectory(backupFolder, FILE_ATTRIBUTE_NORMAL);
        // A user's first save has nothing to keep.
        if (bren::DirectoryExists(backupFolder) && bren::FileExists(path)) {
            const std::string backup = backupFolder + userName + ".sav" + ".bak";
            if (!CopyFileA(path.c_str(), backup.c_str(), FALSE))
                bren::GetLogStream() << "Failed Backup:" << backup << std::endl;
        }
    }
    // The writer is destroyed on return, and that is when a leftover temporary file or the retired
    // backups are deleted.
    CSaveFileWriter writer(path);
    return writer.WriteDocument(text.get(0), text.size());
}

// An existing file of another letter case is the one written ("Alice.sav" for "alice"), and
// its backups are named after it.
CSaveFileWriter::CSaveFileWriter(const std::string& target)
    : target_(target.empty() ? target : platform::FrameworkPath(platform::NativePath(target)))
{
}

CSaveFileWriter::~CSaveFileWriter()
{
    // After a successful write the temporary file has already been renamed, so the test for
    // existence passes over it.
    for (const std::string& path : cleanupList_)
        if (bren::FileExists(path))
            DeleteFileA(path.c_str());
}

void CSaveFileWriter::SetStepHook(StepHook hook) { g_stepHook = hook; }

void CSaveFileWriter::SetDurable(bool durable) { g_durable = durable; }

std::string CSaveFileWriter::MakeTempName(const std::string& base, const std::string& extension)
{
    // Gives names such as "1234.tmpA", then "1234.tmpB"; with all 26 letters taken the result is
    // empty and the write fails. The name is not reserved by this, so Write creates the file with
    // CREATE_NEW, which refuses one that has appeared in between.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string name = bren::FormatString("%s.%s%c", base.c_str(), extension.c_str(), letter);
        if (!bren::FileExists(name))
            return name;
    }
    return std::string();
}

bool CSaveFileWriter::Write(const void* bytes, std::uint32_t count)
{
    Step(1);
    if (target_.empty())
        return LogSaveError(33);
    const std::string folder = bren::GetDirectoryPart(target_);
    if (folder.empty())
        return LogSaveError(39);
    Step(3);
    // The temporary file lies in the target's folder so that the final step is a rename within one
    // volume. IsWriterTempName recognises this form of name, so the two have to change together.
    const std::string temp =
        MakeTempName(folder + bren::FormatString("%lu", static_cast<unsigned long>(timeGetTime() % 10000)), "tmp");
    if (temp.empty())
        return LogSaveError(45);
    Step(4);
    bren::ByteArray encoded = bren::EncodeBlob(bytes, count);
    if (encoded.empty())
        return LogSaveError(58);
    Step(5);
    bren::CZlib zlib(1024, 1024, -1);
    bren::ByteArray packed = zlib.Compress(encoded.get(0), encoded.size());
    if (packed.empty())
        return LogSaveError(63);
    Step(6);
    HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return LogSaveError(77);
    // Listed only once this call has created it, so that the destructor cannot delete a file of
    // that name made by someone else.
    cleanupList_.push_back(temp);
    Step(7);
    DWORD written = 0;
    // The count is compared too, because a write can report success with fewer bytes than asked
    // for.
    bool wrote = WriteFile(file, packed.get(0), packed.size(), &written, nullptr) && written == packed.size();
    // On the disk before it can replace the save.
    wrote = (!g_durable || FlushFileBuffers(file)) && wrote;
    // CloseHandle stands first in the condition so that it runs after a failed write as well; an
    // open handle without sharing would keep the file from being deleted.
    wrote = CloseHandle(file) && wrote;
    if (!wrote)
        return LogSaveError(83);
    Step(8);
    // What the disk holds is read back before it can replace the save.
    if (!HoldsBytes(temp, packed))
        return LogSaveError(88);
    // The previous save is copied, not moved, so that the target never goes missing.
    std::vector<std::string> olderBackups;
    std::string backup;
    const bool targetExists = bren::FileExists(target_);
    if (targetExists) {
        struct Kept {
            std::string name;
            std::uint64_t time;
        };
        std::vector<Kept> kept;
        // Finds the first free number for the new backup and gathers the others. With bak0 and
        // bak2 present, the save goes to bak1, and the other two are deleted after a successful
        // write.
        for (int i = 0; i <= 9; ++i) {
            const std::string name = bren::FormatString("%s.bak%d", target_.c_str(), i);
            // An empty backup (a copy a full disk cut off) is none: its name is free again.
            if (bren::FileExists(name) && FileBytes(name) == 0)
                DeleteFileA(name.c_str());
            if (!bren::FileExists(name)) {
                if (backup.empty())
                    backup = name;
                continue;
            }
            olderBackups.push_back(name);
            kept.push_back({name, WriteTime(name)});
        }
        // All ten taken: the oldest gives way, never the newest, which may be the last good one.
        if (backup.empty()) {
            // A backup whose time cannot be read counts as 0 and so as the oldest.
            std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.time < b.time; });
            const std::string& oldest = kept.front().name;
            if (!DeleteFileA(oldest.c_str()))
                return LogSaveError(100);
            backup = oldest;
            // The name is about to hold the new backup; left in this list, it would be deleted by
            // the destructor after a successful write.
            olderBackups.erase(std::find(olderBackups.begin(), olderBackups.end(), oldest));
        }
        Step(9);
        // A copy that failed or came out short is no backup: it goes, and the write with it.
        if (!CopyFileA(target_.c_str(), backup.c_str(), TRUE) || FileBytes(backup) != FileBytes(target_)) {
            DeleteFileA(backup.c_str());
            return LogSaveError(112);
        }
    }
    Step(10);
    if (g_durable)
        platform::SyncFolder(folder);
    // Replacing lets the rename take the place of the existing save in one call; write-through
    // holds the call back until the move has reached the disk.
    const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | (g_durable ? MOVEFILE_WRITE_THROUGH : 0);
    if (!MoveFileExA(temp.c_str(), target_.c_str(), moveFlags)) {
        // The save itself was never touched; the copy beside it does no harm.
        return LogSaveError(134);
    }
    Step(11);
    // Only a written save retires the older backups; a failure keeps every one.
    cleanupList_.insert(cleanupList_.end(), olderBackups.begin(), olderBackups.end());
    return true;
}

bool CSaveFileWriter::WriteDocument(const void* text, std::uint32_t count)
{
    bren::CXmlReader reader;
    // Text that does not parse is refused before a temporary file or a backup is made.
    if (count == 0 || reader.Parse(static_cast<const char*>(text), static_cast<int>(count), true) == 0) {
        bren::WriteLog("Failed Parse:" + bren::GetFileNamePart(target_));
        return LogSaveError(89);
    }
    return Write(text, count);
}

namespace {

// The writer's temporary names: the clock's last four digits, ".tmp" and a letter A to Z.
bool IsWriterTempName(const std::string& name)
{
    // One to four digits may stand before the dot, since the clock value is not padded: "7.tmpA"
    // and "1234.tmpZ" match, "12345.tmpA" does not.
    const std::size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 4 || name.size() != dot + 5)
        return false;
    for (std::size_t i = 0; i < dot; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return name.compare(dot, 4, ".tmp") == 0 && name[dot + 4] >= 'A' && name[dot + 4] <= 'Z';
}

} // namespace

int RemoveUnfinishedSaves(const std::string& folder)
{
    bren::CFileCollector files(folder, ".*", bren::CDirectoryWalker::kFiles, 0);
    files.Walk();
    int removed = 0;
    // The name is joined to the folder directly, so the folder has to end with a separator. A save
    // being written uses the same form of name, so this belongs at a time when no writer is
    // active. Only files really deleted are counted.
    for (const auto& [name, kind] : files.Entries())
        if (IsWriterTempName(name) && DeleteFileA((folder + name).c_str()))
            ++removed;
    if (removed > 0)
        bren::GetLogStream() << "Removed " << removed << " unfinished save files" << std::endl;
    return removed;
}

// The save goes at once, the ten possible backups only when the writer is destroyed.
void CSaveFileWriter::Remove()
{
    if (bren::FileExists(target_))
        DeleteFileA(target_.c_str());
    for (int i = 0; i <= 9; ++i)
        cleanupList_.push_back(bren::FormatString("%s.bak%d", target_.c_str(), i));
}

} // namespace thv
