#pragma once
// Save files on disk: opening a save and turning its bytes (plain XML or packed) into document
// text, writing document text safely (packed, through a flushed temporary file that replaces the
// save in one step, the previous save kept as a numbered backup), the per-version backup copy,
// and the checks that keep user names from steering a path.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/byte_array.h"
#include "framework/io/stream.h"
#include "framework/io/xml_writer.h"

namespace thv {

struct CSaveVersion;

// Bounds on what a save may hold: its packed bytes and its document text.
inline constexpr std::uint32_t kMaxSaveBytes = 64u * 1024u * 1024u;

// Why a name cannot stand as one file name in the save folder.
enum class SaveNameFault { None, Empty, TooLong, Control, Characters, Edge };
// The one check of user and save file names: not empty, at most 64 bytes, no control
// characters, none of / \ : * ? " < > | and no "..", not beginning or ending with '.' or a
// blank (ASCII or full-width). Characters are read as Shift-JIS: a trail byte 0x5C is no
// separator. `refused` gets the refused characters, each once, in the order they appear ("."
// for "..", the edge character for an edge).
SaveNameFault CheckSaveName(const std::string& name, std::string* refused = nullptr);
bool IsSafeSaveName(const std::string& name);
// A name that a user may take: safe, and not the pseudo-user "system" in any letter case.
bool IsUsableUserName(const std::string& name);
// The save of a user: the save folder + name + ".sav"; empty when the name is not safe.
std::string UserSavePath(const std::string& userName);

// The save folder's file of the path, else the media resources'; empty when neither has it or
// the path is not a plain file name.
bren::StreamRef OpenSaveStream(const std::string& savePath);
// The numbered backups of a save file of the save folder that hold anything, newest first (by
// their last write).
std::vector<std::string> ListSaveBackups(const std::string& saveFile);

// The document text of a plain or packed save from the stream's position; empty (logged, with
// ":" and the name when one is given) on failure.
bren::ByteArray ReadSaveData(bren::CStream& stream, const std::string& name = std::string());
// The document packed into the user's save, with the version backup of a save last written by
// another program version.
bool WriteSaveFile(const std::string& userName, const bren::XmlNodeRef& root, const CSaveVersion& recorded);
// The document's text as the save writer packs it (declaration and body).
bren::ByteArray MakeSaveText(const bren::XmlNodeRef& root);

// Removes the temporary files that writes killed mid-way left in the save folder (the writer's
// names: up to four digits, ".tmp" and a letter A to Z) and logs how many. Only at start-up:
// one game writes its save folder, so no running write owns them then. Returns the count.
int RemoveUnfinishedSaves(const std::string& folder);

class CSaveFileWriter {
public:
    explicit CSaveFileWriter(const std::string& target);
    ~CSaveFileWriter();
    CSaveFileWriter(const CSaveFileWriter&) = delete;
    CSaveFileWriter& operator=(const CSaveFileWriter&) = delete;

    // Packs and writes the bytes; false with "save_err(N)" logged. The target is replaced in one
    // step, so it holds the old save or the new one whenever the program stops.
    bool Write(const void* bytes, std::uint32_t count);
    // Write for a document's text: one that does not parse is refused ("save_err(89)") before
    // anything is written.
    bool WriteDocument(const void* text, std::uint32_t count);
    // Deletes the target and its numbered backups.
    void Remove();
    // base + "." + extension + the first letter A to Z that names no file; empty when all do.
    static std::string MakeTempName(const std::string& base, const std::string& extension);

    // Whether writes wait for the disk (the default); benchmarks measure the rest without it.
    static void SetDurable(bool durable);

    // Test hook: called with each step number of Write before the step runs.
    using StepHook = void (*)(int step);
    static void SetStepHook(StepHook hook);

private:
    std::string target_;
    // Deleted when they exist at the writer's end.
    std::vector<std::string> cleanupList_;
};

} // namespace thv
