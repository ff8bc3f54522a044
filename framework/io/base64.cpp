/*
 * Converts bytes to base64 text and back. The public functions are thin wrappers that differ only
 * in the container they return; Encode and Decode do the work. Decode skips characters outside the
 * alphabet, so text that Encode broke into lines can be read back without removing the breaks.
 */
#include "framework/io/base64.h"

#include <array>
#include <vector>

namespace bren {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Real values are 0 to 63, so this marker cannot be mistaken for one.
constexpr std::uint8_t kOutside = 0xFF;

const std::array<std::uint8_t, 256>& DecodeTable() {
    // Built once, on the first call. '=' keeps the kOutside mark, which is why Decode has to treat
    // padding separately.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        t.fill(kOutside);
        for (int i = 0; i < 64; ++i)
            t[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
        return t;
    }();
    return table;
}

// Counts the characters since the last break, '=' included, and adds the break as soon as a line
// is full. Text that ends on a full line therefore ends with a break: three bytes at line length 4
// give "TWFu\r\n".
struct Writer {
    std::string out;
    std::uint32_t lineLength;
    std::uint32_t column = 0;
    void Put(char c) {
        out.push_back(c);
        if (++column == lineLength) {
            out.push_back('\r');
            out.push_back('\n');
            column = 0;
        }
    }
};

std::string Encode(const void* data, std::uint32_t length, std::uint32_t lineLength) {
    // The upper limit also keeps i + 3 in the loop below from wrapping.
    if (data == nullptr || length == 0 || length > 0x7FFFFFFFu)
        return std::string();
    // A line length of 0 would break after nothing; treat it as no breaks.
    Writer w{std::string(), lineLength == 0 ? BASE64_NO_BREAKS : lineLength};
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t i = 0;
    // Three bytes form 24 bits, cut into four 6-bit indices: "Man" is 0x4D616E, giving 19, 22, 5,
    // 46 and so "TWFu".
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        w.Put(kAlphabet[(v >> 18) & 63]);
        w.Put(kAlphabet[(v >> 12) & 63]);
        w.Put(kAlphabet[(v >> 6) & 63]);
        w.Put(kAlphabet[v & 63]);
    }
    // One leftover byte fills two characters, its missing low bits being zero: "M" becomes "TQ==".
    if (length - i == 1) {
        const std::uint32_t v = p[i] << 16;
        w.Put(kAlphabet[(v >> 18) & 63]);
        w.Put(kAlphabet[(v >> 12) & 63]);
        w.Put('=');
        w.Put('=');
    } else if (length - i == 2) {
        // Two leftover bytes fill three characters: "Ma" becomes "TWE=".
        const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
        w.Put(kAlphabet[(v >> 18) & 63]);
        w.Put(kAlphabet[(v >> 12) & 63]);
        w.Put(kAlphabet[(v >> 6) & 63]);
        w.Put('=');
    }
    // out is a member of w, so without the move it would be copied.
    return std::move(w.out);
}

bool Decode(const char* text, std::uint32_t length, std::vector<std::uint8_t>& out) {
    out.clear();
    if (text == nullptr || length < 4)
        return false;
    const auto& table = DecodeTable();
    const auto* t = reinterpret_cast<const std::uint8_t*>(text);

    // Padding is looked for only among the last nine characters.
    const std::uint32_t lowest = (length > 10 ? length - 10 : 0) + 1;
    int pads = 0;
    std::int64_t beforePad = -1;
    // For length 20 this visits indices 19 down to 11. For short text lowest is 1, which ends the
    // loop before the unsigned i could wrap below 0.
    for (std::uint32_t i = length - 1; i >= lowest; --i) {
        if (t[i] == '=') {
            ++pads;
            // Going backwards, the last assignment comes from the first '=' in the window: "TQ=="
            // gives two pads and beforePad = 1.
            beforePad = static_cast<std::int64_t>(i) - 1;
        }
    }
    if (pads > 2)
        return false;

    out.reserve(length / 4 * 3 + 3);
    std::uint32_t group = 0;
    int have = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t v = table[t[i]];
        // Line breaks and padding do not disturb a group; its bits carry on with the next valid
        // character.
        if (v == kOutside)
            continue;
        group = (group << 6) | v;
        if (++have == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            have = 0;
        }
    }

    // The characters of a padded group never reach four in the loop above, so they are fetched
    // again from the text. One pad means three characters and two bytes, two pads mean two
    // characters and one byte.
    if (pads > 0) {
        // The characters of the padded group, taken backwards from just before the padding.
        const int need = pads == 1 ? 3 : 2;
        std::uint8_t chars[3];
        int found = 0;
        // Filled from the back so that chars ends up in text order; characters outside the
        // alphabet are passed over here too.
        for (std::int64_t i = beforePad; i >= 0 && found < need; --i) {
            const std::uint8_t v = table[t[i]];
            if (v != kOutside)
                chars[need - 1 - found++] = v;
        }
        if (found == need) {
            if (need == 3) {
                // "TWE=" gives 19, 22, 4, which makes 0x4D6100 and so the bytes of "Ma".
                const std::uint32_t v = (chars[0] << 18) | (chars[1] << 12) | (chars[2] << 6);
                out.push_back(static_cast<std::uint8_t>(v >> 16));
                out.push_back(static_cast<std::uint8_t>(v >> 8));
            } else {
                const std::uint32_t v = (chars[0] << 18) | (chars[1] << 12);
                out.push_back(static_cast<std::uint8_t>(v >> 16));
            }
        }
    }
    return true;
}

} // namespace

ByteArray Base64Encode(const void* data, std::uint32_t length, std::uint32_t lineLength) {
    const std::string s = Encode(data, length, lineLength);
    return MakeByteArray(s.data(), static_cast<std::uint32_t>(s.size()));
}

std::string Base64EncodeToString(const void* data, std::uint32_t length, std::uint32_t lineLength) {
    return Encode(data, length, lineLength);
}

ByteArray Base64Decode(const char* text, std::uint32_t length) {
    std::vector<std::uint8_t> out;
    if (!Decode(text, length, out))
        return ByteArray();
    return MakeByteArray(out.data(), static_cast<std::uint32_t>(out.size()));
}

// Failure and an empty result both come back as an empty string. Zero bytes in the data are kept.
std::string Base64DecodeToString(const char* text, std::uint32_t length) {
    std::vector<std::uint8_t> out;
    if (!Decode(text, length, out))
        return std::string();
    return std::string(out.begin(), out.end());
}

std::string ByteArrayToString(const ByteArray& bytes) {
    if (bytes.get(0) == nullptr || bytes.size() == 0)
        return std::string();
    // The explicit size keeps zero bytes and needs no terminator.
    return std::string(reinterpret_cast<const char*>(bytes.get(0)), bytes.size());
}

} // namespace bren
