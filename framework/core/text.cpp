/*
 * Turns values into text and text into values, and splits, replaces and wraps strings of one- and
 * two-byte characters. The printf-style functions share one routine that retries with a larger
 * buffer; the number parsers return false and leave the output alone when nothing can be read.
 * Splitting, tokenizing and wrapping step by two bytes at a lead byte that has a successor,
 * otherwise by one, so a trail byte is not mistaken for a separator or newline.
 */
#include "framework/core/text.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <ctime>

#include "framework/core/ref_object.h"
#include "platform/win32/clock.h"

namespace bren {

namespace {

// Formats into a 256-byte stack buffer first, then doubles on the heap until the text fits: 255
// characters fit at once, 256 need the 512-byte round. The target is written only when formatting
// is over, so an argument may point into its old text.
void FormatToV(std::string& target, const char* format, va_list args)
{
    char stackBuffer[256];
    ref_object<char> buffer;
    buffer.reset(stackBuffer, false, 256, true);
    for (;;) {
        char& first = buffer[0]; // the checks of operator[]: null, then out of index
        // Each attempt consumes its own copy of the arguments.
        va_list attempt;
        va_copy(attempt, args);
        const int e = std::vsnprintf(&first, buffer.size(), format, attempt);
        va_end(attempt);
        // vsnprintf reports the full length; one byte always stays for the terminating zero.
        if (e >= 0 && std::uint32_t(e) < buffer.size()) {
            (&first)[e] = '\0';
            target.assign(&first, std::size_t(e));
            return;
        }
        if (e < 0) {
            // An encoding error, not a lack of space: more room would never help.
            target.clear();
            return;
        }
        const std::int64_t next = std::int64_t(buffer.size()) * 2;
        buffer.release();
        buffer = ref_object<char>();
        if (next <= 0 || next > 0x7FFFFFFF)
            continue; // empty handle: throws "null"
        buffer.reset(new char[std::size_t(next)], true, std::uint32_t(next), true);
    }
}

// What sscanf's "%x" (text starting "0x"), "%d" or "%u" reads, without its cost: it converts
// through the same strtol/strtoul and truncates the same way. Attribute readers call it per value.
template <class T>
bool ParseWith(const char* text, T& out)
{
    if (!text)
        return false;
    char* end = nullptr;
    if (text[0] == '0' && text[1] == 'x') {
        const unsigned long v = std::strtoul(text, &end, 16);
        if (end == text)
            return false;
        // Going through unsigned int lets all 32 bits reach a signed result: 0xFFFFFFFF gives -1.
        out = static_cast<T>(static_cast<unsigned int>(v));
        return true;
    }
    // Plain decimals (what the game writes) convert without strtol's locale work; anything else
    // (a space or '+' first, a sign before an unsigned value, a value past the long range) goes
    // through strtol as before.
    std::conditional_t<std::is_signed_v<T>, long, unsigned long> plain = 0;
    // Reading stops at the first character that is no digit, so trailing text is accepted: "12px"
    // gives 12.
    if (std::from_chars(text, text + std::strlen(text), plain).ec == std::errc()) {
        out = static_cast<T>(plain);
        return true;
    }
    if constexpr (std::is_signed_v<T>) {
        const long v = std::strtol(text, &end, 10);
        if (end == text)
            return false;
        out = static_cast<T>(v);
    } else {
        const unsigned long v = std::strtoul(text, &end, 10);
        if (end == text)
            return false;
        out = static_cast<T>(v);
    }
    return true;
}

// A set of one- and two-byte characters; single bytes by table, since tokenizing asks per byte.
class CharSet {
public:
    // The two-byte entries are kept as views into the given strings, so those must outlive this
    // object. Strings that are neither one nor two bytes long are ignored.
    explicit CharSet(const std::vector<std::string>& set)
    {
        for (const std::string& s : set) {
            if (s.size() == 1)
                single_[static_cast<unsigned char>(s[0])] = true;
            else if (s.size() == 2)
                wide_.emplace_back(s);
        }
    }
    bool Has(std::string_view ch) const
    {
        if (ch.size() == 1)
            return single_[static_cast<unsigned char>(ch[0])];
        for (std::string_view w : wide_)
            if (w == ch)
                return true;
        return false;
    }

private:
    bool single_[256] = {};
    std::vector<std::string_view> wide_;
};

} // namespace

void FormatTo(std::string& target, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    try {
        FormatToV(target, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

std::string FormatString(const char* format, ...)
{
    std::string out;
    va_list args;
    va_start(args, format);
    try {
        FormatToV(out, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return out;
}

std::string IntToString(std::int32_t value) { return FormatString("%d", value); }
std::string UIntToString(std::uint32_t value) { return FormatString("%u", value); }

// Takes digits from the lowest up and puts each in front: 255 in radix 16 gives "f", then "ff".
// The test comes after the body so that 0 yields "0"; a radix outside 2 to 36 yields an empty
// string.
std::string UInt64ToString(std::uint64_t value, std::int32_t radix)
{
    if (radix < 2 || radix > 36)
        return {};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    do {
        out.insert(out.begin(), digits[value % std::uint64_t(radix)]);
        value /= std::uint64_t(radix);
    } while (value);
    return out;
}

bool ParseInt(const char* text, std::int32_t& out) { return ParseWith(text, out); }
bool ParseUInt(const char* text, std::uint32_t& out) { return ParseWith(text, out); }

bool ParseFloat(const char* text, float& out)
{
    if (!text)
        return false;
    return std::sscanf(text, "%f", &out) == 1;
}

int CompareNoCase(const char* a, const char* b) { return platform::CompareNoCase(a, b); }

bool ParseBool(const char* text)
{
    if (!text)
        return false;
    static const char* const words[] = {"1", "on", "yes", "true", "valid", "enable"};
    for (const char* w : words)
        if (CompareNoCase(text, w) == 0)
            return true;
    return false;
}

bool ParseBoolString(const std::string& text) { return !text.empty() && ParseBool(text.c_str()); }

bool HasSuffixNoCase(const std::string& text, const std::string& suffix)
{
    // A text equal to the suffix does not count; at least one byte must come before it. This also
    // keeps the subtraction below from wrapping.
    if (text.size() <= suffix.size())
        return false;
    return CompareNoCase(text.c_str() + (text.size() - suffix.size()), suffix.c_str()) == 0;
}

// The values are passed as long, six with the time and three without, so a caller's format needs
// matching %ld-style conversions. If the local time can't be had, they are all 0.
std::string DateTimeText(bool withTime, const char* format)
{
    long v[6] = {0, 0, 0, 0, 0, 0};
    const std::time_t now = static_cast<std::time_t>(platform::CalendarSeconds());
    std::tm local{};
    if (localtime_r(&now, &local)) {
        v[0] = local.tm_year + 1900L;
        v[1] = local.tm_mon + 1L;
        v[2] = local.tm_mday;
        v[3] = local.tm_hour;
        v[4] = local.tm_min;
        v[5] = local.tm_sec;
    }
    const char* layout = format ? format
                                : (withTime ? "%04ld/%02ld/%02ld %02ld:%02ld:%02ld" : "%04ld/%02ld/%02ld");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (withTime)
        return FormatString(layout, v[0], v[1], v[2], v[3], v[4], v[5]);
    return FormatString(layout, v[0], v[1], v[2]);
#pragma GCC diagnostic pop
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to)
{
    // An empty pattern would match at the same position forever.
    if (from.empty())
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out += to;
        // Continues behind the match and never rescans inserted text: "aaa" with "aa" replaced by
        // "b" gives "ba".
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

void SplitCharsInto(const std::string& text, std::vector<std::string>& out)
{
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t w = (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < n) ? 2 : 1;
        out.emplace_back(text, i, w);
        i += w;
    }
}

std::vector<std::string> SplitChars(const std::string& text)
{
    std::vector<std::string> out;
    SplitCharsInto(text, out);
    return out;
}

// Appends fields to the list without clearing it. A quote character toggles quoting and is itself
// dropped; while quoting is on, separators are ordinary text. With comma and double quote,
// a,"b,c",,d gives a, then b,c, then an empty field if keepEmpty is set, then d. Any quote in the
// set ends quoting begun by another.
void TokenizeString(const std::string& text, std::vector<std::string>& out,
                    const std::vector<std::string>& separators, const std::vector<std::string>& quotes,
                    bool keepEmpty)
{
    const CharSet quoteSet(quotes);
    const CharSet separatorSet(separators);
    std::string field;
    bool inQuotes = false;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t w = (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < n) ? 2 : 1;
        const std::string_view ch(text.data() + i, w);
        i += w;
        if (quoteSet.Has(ch)) {
            inQuotes = !inQuotes;
        } else if (!separatorSet.Has(ch) || inQuotes) {
            field += ch;
        } else {
            if (keepEmpty || !field.empty())
                out.push_back(field);
            field.clear();
        }
    }
    // The last field has no separator after it. With keepEmpty, "a," gives "a" and an empty field,
    // and an empty text gives one empty field.
    if (keepEmpty || !field.empty())
        out.push_back(field);
}

std::vector<std::string> Tokenize(const std::string& text, const std::string& separators,
                                  const std::string& quotes)
{
    std::vector<std::string> out;
    // The temporary lists live until the call returns, which the views held inside TokenizeString
    // rely on.
    TokenizeString(text, out, SplitChars(separators), SplitChars(quotes), false);
    return out;
}

// Breaks lines by byte count, not at words. w is the number of bytes on the current line, or -1
// for a line that is exactly full, whose break waits for the next character. With width 4,
// "abcdef" becomes "abcd", a break and "ef", while "abcd" gets no break at the end.
std::string WrapText(const std::string& text, std::int32_t width, const std::string& lineBreak)
{
    const std::string src = ReplaceAll(text, "\r\n", "\n");
    std::string out;
    std::int32_t w = 0;
    const std::size_t n = src.size();
    for (std::size_t i = 0; i < n;) {
        if (src[i] == '\n') {
            out += lineBreak;
            // Clearing w also cancels a waiting break, so a newline right after a full line gives
            // one break, not two.
            w = 0;
            ++i;
            continue;
        }
        const std::size_t d = (IsLeadByte(static_cast<unsigned char>(src[i])) && i + 1 < n) ? 2 : 1;
        if (w < 0) {
            out += lineBreak;
            w = 0;
        }
        const std::int32_t next = w + std::int32_t(d);
        if (next < width) {
            out.append(src, i, d);
            w = next;
        } else if (next == width) {
            out.append(src, i, d);
            w = -1;
        } else {
            // A two-byte character that would cross the edge moves whole to the next line: w of 3
            // plus 2 exceeds a width of 4.
            out += lineBreak;
            out.append(src, i, d);
            w = std::int32_t(d);
        }
        i += d;
    }
    return out;
}

} // namespace bren
