#pragma once
// The game's side of the mount list: the one process-wide list, the way game code opens data
// files by name, the registration of the media archives at start-up, voice archives on demand
// and the save folder.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/mount_list.h"
#include "framework/io/stream.h"

namespace bren {
class CKeyedTable;
}

namespace thv {

bren::ref_object<bren::CMountList>& GetMountList();
// Empty when no provider has the file.
bren::StreamRef OpenResource(const std::string& name);
// The whole named resource into text; a missing one throws "NotFound:<name>", one that does not
// read gives false.
bool ReadResourceText(const std::string& name, std::string& text);
// Opens a table through the mount list: "NotFound:" + name logged and thrown when missing;
// false, the table emptied and "Failed Load:" + name logged, when its header or keys are refused.
bool OpenTableResource(const std::string& name, bren::CKeyedTable& table);
// OpenTableResource, then every record not read yet (none after a refusal: the table is empty).
// False when the file was refused or a record did not read (the table reports which).
bool ReadTableResource(const std::string& name, bren::CKeyedTable& table);
// The same, with a refusal also thrown as "Failed Load:" + name.
void LoadTableResource(const std::string& name, bren::CKeyedTable& table);
// Mounts folder + name + ".cr"; false when missing, unreadable or already mounted.
bool RegisterArchive(const std::string& folder, const std::string& name);
// The media archives, "media01.lua", "se" and the music folder; false (logged) on failure.
bool RegisterMedia();
// Mounts "cr\vo%03d.cr" of the installation the first time a voice set is asked for.
bool RegisterVoiceArchive(std::int32_t voiceSet);
// The installation folder's "save\".
const std::string& GetSaveFolder();

} // namespace thv
