#pragma once
// The test a new user name passes before it becomes an account name: length, forbidden words
// and names, forbidden characters, control characters and names of blanks only. The forbidden
// lists are three Shift-JIS text files of the game's data, one entry a line, read at start-up:
// "PRH_Char.txt" (characters), "PRH_Name.txt" (names) and "PRH_Word.txt" (words). A missing
// file switches off only its own rule.
#include <set>
#include <string>
#include <vector>

namespace thv {

// Reads the three lists anew (start-up calls it once).
void LoadWordFilter();

// Appends the lines of a data file opened through the resource layer: text up to the first
// zero byte, split at CR and LF, empty lines dropped, blanks kept. A missing or unreadable file
// leaves the list as it is, silently.
void ReadLineList(const std::string& fileName, std::vector<std::string>& list);

// The message text of the first rule the name breaks ("ne_empty", "ne_length", "ne_word",
// "ne_control", "ne_char" filled with the forbidden characters, "ne_space"); empty when the
// name is acceptable.
std::string CheckUserName(const std::string& name);
// The control-character and forbidden-character rules alone.
std::string CheckNameChars(const std::string& name);
// The forbidden-word rule alone.
std::string CheckWordList(const std::string& name);

// The forbidden characters as loaded.
const std::set<std::string>& GetForbiddenChars();

} // namespace thv
