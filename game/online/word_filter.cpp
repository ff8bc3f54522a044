/*
 * Tests names against three file-wide lists that LoadWordFilter fills, so until it has run the
 * list rules let everything pass. Each check answers with a message text, empty meaning no
 * objection, and CheckUserName chains them and stops at the first objection. Text is walked in
 * steps of one or two bytes.
 */
#include "game/online/word_filter.h"

#include <cstring>

#include "framework/core/text.h"
#include "framework/io/stream.h"
#include "game/app/game_data.h"
#include "game/resource/media.h"

namespace thv {

namespace {

std::set<std::string> g_chars;
std::vector<std::string> g_names;
std::vector<std::string> g_words;

bool ContainsAny(const std::string& name, const std::vector<std::string>& list)
{
    for (const std::string& entry : list)
        if (name.find(entry) != std::string::npos)
            return true;
    return false;
}

// A lead byte at the very end counts as a single byte, so no caller steps or reads past the end.
std::size_t CharLength(const std::string& text, std::size_t at)
{
    return bren::IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

} // namespace

void ReadLineList(const std::string& fileName, std::vector<std::string>& list)
{
    bren::StreamRef stream = OpenResource(fileName);
    if (stream.empty())
        return;
    const DWORD size = stream->GetSize();
    if (size == bren::STREAM_UNKNOWN)
        return;
    std::string text(size, '\0');
    if (size > 0 && !stream->Read(text.data(), size))
        return;
    // The string's own terminator stops strlen even when the file holds no zero byte.
    text.resize(std::strlen(text.c_str()));
    bren::TokenizeString(text, list, {"\r", "\n"}, {}, false);
}

void LoadWordFilter()
{
    // ReadLineList appends, so without clearing a second load would double the entries.
    g_chars.clear();
    g_names.clear();
    g_words.clear();
    std::vector<std::string> chars;
    ReadLineList(std::string("PRH_") + "Char" + ".txt", chars);
    g_chars.insert(chars.begin(), chars.end());
    ReadLineList(std::string("PRH_") + "Name" + ".txt", g_names);
    ReadLineList(std::string("PRH_") + "Word" + ".txt", g_words);
}

std::string CheckWordList(const std::string& name)
{
    return ContainsAny(name, g_words) ? LookupText("ne_word") : std::string();
}

std::string CheckNameChars(const std::string& name)
{
    // The set names each offender once, in byte order: with "?" and "!" forbidden, "a?b!?" reports
    // "!?".
    std::set<std::string> found;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = CharLength(name, at);
        const unsigned char c = static_cast<unsigned char>(name[at]);
        // Returns at once, so a control character outranks forbidden characters already found.
        if (length == 1 && (c < 0x20 || c == 0x7F))
            return LookupText("ne_control");
        std::string character = name.substr(at, length);
        if (g_chars.count(character))
            found.insert(std::move(character));
        at += length;
    }
    if (found.empty())
        return std::string();
    std::string joined;
    for (const std::string& c : found)
        joined += c;
    return FillTextFormat(LookupText("ne_char"), joined);
}

std::string CheckUserName(const std::string& name)
{
    if (name.empty())
        return LookupText("ne_empty");
    // Lengths are bytes, so two double-byte characters are just enough and nine are the most.
    if (name.size() < 4 || name.size() > 18)
        return LookupText("ne_length");
    std::string answer = CheckWordList(name);
    if (!answer.empty())
        return answer;
    if (ContainsAny(name, g_names))
        return LookupText("ne_word");
    answer = CheckNameChars(name);
    if (!answer.empty())
        return answer;
    bool blanksOnly = true;
    for (std::size_t at = 0; at < name.size() && blanksOnly;) {
        const std::size_t length = CharLength(name, at);
        // The byte pair is the Shift-JIS full-width space; the loop ends at the first character
        // that is no blank.
        blanksOnly = length == 1 ? name[at] == ' ' : name.compare(at, 2, "\x81\x40") == 0;
        at += length;
    }
    if (blanksOnly)
        return LookupText("ne_space");
    return std::string();
}

const std::set<std::string>& GetForbiddenChars() { return g_chars; }

} // namespace thv
