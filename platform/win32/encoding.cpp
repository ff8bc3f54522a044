/*
 * Converts text between CP932 and UTF-8 with iconv and compares CP932 text without regard to ASCII
 * case. Pure ASCII text is returned unchanged; other text runs through a Converter kept for each
 * thread and direction, because an iconv descriptor holds state that threads cannot use at the
 * same time. Sequences that do not convert are replaced one by one, their length judged by a skip
 * function for the source encoding.
 */
#include "platform/win32/encoding.h"

#include <cerrno>
#include <iconv.h>

namespace platform {

namespace {

// One iconv descriptor, released with its thread.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts text; skip(in, left) tells how many bytes an unconvertible sequence spans.
    template <class Skip>
    std::string Run(const std::string& text, const char* replacement, Skip skip)
    {
        std::string out;
        if (!ok()) {
            // No converter: ASCII passes, the rest is replaced.
            for (unsigned char c : text)
                out += c < 0x80 ? std::string(1, char(c)) : std::string(replacement);
            return out;
        }
        // Returns the descriptor to its initial state, since it is reused from one text to the
        // next.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* o = buffer;
            std::size_t oLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            out.append(buffer, std::size_t(o - buffer));
            if (r != std::size_t(-1))
                continue;
            // The buffer is full. Its bytes are already appended and in has moved on, so the loop
            // goes on with the rest.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (cut short at the end): replace one sequence and go on.
            const std::size_t n = skip(reinterpret_cast<const unsigned char*>(in), inLeft);
            in += n;
            // Both skip functions return at least 1 and at most inLeft, so the loop always
            // advances and inLeft cannot wrap below zero.
            inLeft -= n;
            out += replacement;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        // A null input makes iconv write out anything it still holds back.
        iconv(cd_, nullptr, nullptr, &o, &oLeft);
        out.append(buffer, std::size_t(o - buffer));
        return out;
    }

private:
    iconv_t cd_;
};

std::size_t SkipCp932(const unsigned char* p, std::size_t left)
{
    return (IsLeadByte(p[0]) && left >= 2) ? 2 : 1;
}

std::size_t SkipUtf8(const unsigned char* p, std::size_t left)
{
    // The first byte suggests the length: E3 81 82 gives 3, but E3 81 41 gives 1, so the 41 is not
    // lost.
    std::size_t n = 1;
    if (p[0] >= 0xF0 && p[0] <= 0xF7)
        n = 4;
    else if (p[0] >= 0xE0)
        n = 3;
    else if (p[0] >= 0xC0)
        n = 2;
    // Only a well-formed sequence is skipped whole; a broken one loses its first byte.
    for (std::size_t i = 1; i < n; ++i)
        if (i >= left || (p[i] & 0xC0) != 0x80)
            return 1;
    return n;
}

} // namespace

std::string Cp932ToUtf8(const std::string& text)
{
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text;
    thread_local Converter toUtf8("UTF-8", "CP932");
    return toUtf8.Run(text, "?", SkipCp932);
}

std::string Utf8ToCp932(const std::string& text, bool dropUnmappable)
{
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text;
    thread_local Converter toCp932("CP932", "UTF-8");
    return toCp932.Run(text, dropUnmappable ? "" : "?", SkipUtf8);
}

std::string FirstCharacterWithoutCp932(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : SkipUtf8(reinterpret_cast<const unsigned char*>(text.data()) + i,
                                                      text.size() - i);
        const std::string one = text.substr(i, n);
        // A character without a CP932 code comes back different from the round trip. A non-ASCII
        // byte with n == 1 belongs to a broken sequence and is returned alone.
        if (c >= 0x80 && (n == 1 || Cp932ToUtf8(Utf8ToCp932(one)) != one))
            return one;
        i += n;
    }
    return std::string();
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    auto fold = [](int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    bool trail = false;
    for (std::size_t i = 0;; ++i) {
        // The end reads as a terminating zero.
        const int x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const int y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        // The second byte of a CP932 character can equal an ASCII letter, so it is compared
        // exactly: 83 41 and 83 61 are different characters that folding would make equal.
        const int d = trail ? x - y : fold(x) - fold(y);
        if (d != 0)
            return d;
        // A shorter text differs at its end: "ab" against "abc" gives 0 - 99 = -99.
        if (i >= a.size() && i >= b.size())
            return 0;
        // Equal so far, so both texts are at the same place in their characters.
        trail = !trail && IsLeadByte(static_cast<unsigned char>(x));
    }
}

} // namespace platform
