/*
 * Edits a byte string holding mixed one- and two-byte characters, and keeps the caret with it.
 * Typed bytes pass from InsertChar, which sorts out control codes, to InsertByte, which applies
 * length, kind and line rules and remembers a lead byte until its trail comes. Movement and
 * measuring walk from the start of the text or line, since a byte alone does not tell whether it
 * is a lead or a trail. Offsets are in bytes, and the conversion helpers translate them to
 * character indexes or display columns.
 */
#include "framework/app/text_input_buffer.h"

#include <algorithm>

#include "platform/window/keyboard.h"

namespace bren {

namespace {
bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }
bool IsAlnum(std::uint8_t b) { return IsDigit(b) || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
// Lies outside both lead-byte ranges, so it cannot be mistaken for a real pending lead.
constexpr std::uint8_t kRefusedLead = 0xFF;
} // namespace

CTextInputBuffer::CTextInputBuffer(const std::string& initial)
{
    if (!initial.empty())
        SetText(initial);
}

bool CTextInputBuffer::IsRejectedByte(std::uint8_t b)
{
    // A carriage return is refused here, so "\r\n" in inserted text yields one line break. A typed
    // Enter skips this test and is turned into a line feed by InsertChar.
    if (b == 0x09 || b == 0x0A || (b >= 0x20 && b <= 0x7E) || (b >= 0xA0 && b <= 0xDF) || IsLeadByte(b))
        return false;
    return true;
}

void CTextInputBuffer::SetText(const std::string& text)
{
    // A lead left over from earlier typing would otherwise take the first new byte as its trail.
    pendingLead_ = 0;
    caret_ = 0;
    text_.clear();
    InsertText(text);
}

void CTextInputBuffer::AppendText(const std::string& text)
{
    CaretToEnd();
    InsertText(text);
}

void CTextInputBuffer::InsertText(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (IsLeadByte(b)) {
            InsertChar(b);
            if (i + 1 < text.size())
                InsertChar(static_cast<std::uint8_t>(text[++i]));
            continue;
        }
        if (!IsRejectedByte(b))
            InsertChar(b);
    }
}

void CTextInputBuffer::SetInputKind(std::int32_t kind)
{
    kind_ = kind;
    // These kinds switch line breaks and tabs off for good: going back to another kind does not
    // switch them on again.
    if (kind == 4 || kind == 5) {
        multiLine_ = false;
        tabs_ = false;
    }
}

bool CTextInputBuffer::PassesKind(std::uint8_t b) const
{
    switch (kind_) {
    case 1:
        return b <= 0x7F;
    case 2:
        return IsAlnum(b);
    case 3:
        return IsDigit(b);
    case 4:
        return IsAlnum(b) || b == '+' || b == '-' || b == '.' || b == '@';
    case 5:
        return IsDigit(b) || b == '.';
    default:
        return true;
    }
}

std::int32_t CTextInputBuffer::CharBytesAt(std::int32_t offset) const
{
    const std::int32_t left = GetLength() - offset;
    if (left <= 0)
        return 0;
    const std::int32_t n = IsLeadByte(static_cast<std::uint8_t>(text_[offset])) ? 2 : 1;
    // A lead byte at the very end counts as one byte, so walks cannot step past the text. At the
    // end the result is 0, so loops must test the bound themselves.
    return std::min(n, left);
}

std::string CTextInputBuffer::GetCharAt(std::int32_t index) const
{
    if (index < 0 || index >= CharCountOf(GetLength()))
        return std::string();
    const std::int32_t at = ByteOffsetOf(index);
    return text_.substr(at, CharBytesAt(at));
}

std::string CTextInputBuffer::GetCharAtCaret() const { return GetCharAt(CharCountOf(caret_)); }

std::string CTextInputBuffer::Substring(std::int32_t offset, std::int32_t length) const
{
    if (offset < 0 || offset > GetLength() || length <= 0)
        return std::string();
    return text_.substr(offset, length);
}

void CTextInputBuffer::InsertChar(std::uint8_t byte)
{
    if (byte == 0x08)
        Backspace();
    else if (byte == 0x09) {
        if (tabs_)
            InsertByte(0x09);
    } else if (byte == 0x0A || byte == 0x0D)
        InsertByte(0x0A);
    else if ((byte >= 0x20 && byte <= 0x7E) || byte >= 0x80)
        InsertByte(byte);
}

void CTextInputBuffer::InsertByte(std::uint8_t byte)
{
    const auto length = static_cast<std::uint32_t>(GetLength());
    // The default of -1 becomes the largest unsigned value, which makes it "no limit".
    const auto max = static_cast<std::uint32_t>(maxLength_);
    if (length >= max)
        return;
    if (pendingLead_ != 0) {
        const std::uint8_t pending = pendingLead_;
        pendingLead_ = 0;
        // The trail of a refused lead is dropped with it; stored alone, a trail of 0x41 would show
        // up as "A".
        if (pending == kRefusedLead)
            return;
    } else if (IsLeadByte(byte)) {
        // Both bytes must fit: with a limit of 10 and 9 bytes used, one byte is left and the lead
        // is refused.
        if (kind_ != 0 || max - length < 2) {
            pendingLead_ = kRefusedLead;
            return;
        }
        pendingLead_ = byte;
    }
    if (kind_ == 0) {
        if (byte == 0x0A && !multiLine_)
            return;
    } else if (!(byte == 0x0A && multiLine_) && !PassesKind(byte)) {
        return;
    }
    text_.insert(static_cast<std::size_t>(caret_), 1, static_cast<char>(byte));
    ++caret_;
}

void CTextInputBuffer::EraseBytes(std::int32_t offset, std::int32_t length)
{
    offset = std::clamp(offset, 0, GetLength());
    length = std::clamp(length, 0, GetLength() - offset);
    text_.erase(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    // The caret is only kept inside the text, not moved back for bytes erased before it, so a
    // caller such as DeleteRange sets it afterwards.
    caret_ = std::min(caret_, GetLength());
}

void CTextInputBuffer::Backspace()
{
    if (caret_ <= 0)
        return;
    // Moving back first finds the start of the character. With one single-byte and one two-byte
    // character, caret 3 becomes 1 and two bytes are erased.
    MoveCaretChars(-1);
    text_.erase(static_cast<std::size_t>(caret_), CharBytesAt(caret_));
}

void CTextInputBuffer::Delete()
{
    if (text_.empty() || caret_ >= GetLength())
        return;
    text_.erase(static_cast<std::size_t>(caret_), CharBytesAt(caret_));
}

void CTextInputBuffer::OnKeyDown(std::int32_t vk)
{
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    switch (vk) {
    case VK_PRIOR:
        MoveCaretLines(-pageLines_);
        break;
    case VK_NEXT:
        MoveCaretLines(pageLines_);
        break;
    case VK_END:
        ctrl ? CaretToEnd() : CaretToLineEnd();
        break;
    case VK_HOME:
        ctrl ? CaretToStart() : CaretToLineStart();
        break;
    case VK_LEFT:
        MoveCaretChars(-1);
        break;
    case VK_UP:
        MoveCaretLines(-1);
        break;
    case VK_RIGHT:
        MoveCaretChars(1);
        break;
    case VK_DOWN:
        MoveCaretLines(1);
        break;
    case VK_DELETE:
        Delete();
        break;
    default:
        break;
    }
    // Consecutive Up and Down keys share one goal column; any other key, Shift alone included,
    // makes the next vertical move take a new one.
    if (vk != VK_UP && vk != VK_DOWN)
        goalColumn_ = -1;
}

void CTextInputBuffer::SetCaret(std::int32_t position, bool isByteOffset)
{
    if (!isByteOffset)
        position = ByteOffsetOf(position);
    caret_ = std::clamp(position, 0, GetLength());
}

std::int32_t CTextInputBuffer::GetCaret(bool asByteOffset) const
{
    return asByteOffset ? caret_ : CharCountOf(caret_);
}

void CTextInputBuffer::MoveCaretChars(std::int32_t n)
{
    // The upper bound is in bytes and may exceed the character count, but ByteOffsetOf stops at
    // the text end.
    const std::int32_t target = std::clamp(CharCountOf(caret_) + n, 0, GetLength());
    caret_ = ByteOffsetOf(target);
}

void CTextInputBuffer::MoveCaretLines(std::int32_t n)
{
    if (n == 0)
        return;
    // Remembers the column the run started from, so passing a short line does not lose it. From
    // column 5, a line "ab" puts the caret at its end and a longer line below brings it back to 5.
    if (goalColumn_ == -1)
        goalColumn_ = LocateColumn(caret_, -1).second;
    std::int32_t start = LineStartOf(caret_);
    if (n < 0) {
        for (std::int32_t k = 0; k < -n && start > 0; ++k)
            start = LineStartOf(start - 1);
    } else {
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t end = LineEndOf(start);
            if (end >= GetLength())
                break;
            start = end + 1;
        }
    }
    caret_ = goalColumn_ < 1 ? start : LocateColumn(start, goalColumn_).first;
}

std::int32_t CTextInputBuffer::CharCountOf(std::int32_t byteCount) const
{
    const std::int32_t limit = std::min(byteCount, GetLength());
    std::int32_t count = 0;
    // An offset in the middle of a two-byte character counts that character in full.
    for (std::int32_t i = 0; i < limit; i += CharBytesAt(i))
        ++count;
    return count;
}

std::int32_t CTextInputBuffer::ByteOffsetOf(std::int32_t charIndex) const
{
    std::int32_t i = 0;
    for (std::int32_t c = 0; c < charIndex && i < GetLength(); ++c)
        i += CharBytesAt(i);
    return i;
}

std::int32_t CTextInputBuffer::LineStartOf(std::int32_t offset) const
{
    std::int32_t i = std::clamp(offset, 0, GetLength());
    // A line feed belongs to the line it ends: in "ab\ncd", offset 2 gives 0 and offset 3 gives 3.
    while (i > 0 && text_[i - 1] != '\n')
        --i;
    return i;
}

std::int32_t CTextInputBuffer::LineEndOf(std::int32_t offset) const
{
    const auto from = static_cast<std::size_t>(std::clamp(offset, 0, GetLength()));
    // A plain byte search works because a line feed is not a valid Shift-JIS trail byte.
    const auto at = text_.find('\n', from);
    return at == std::string::npos ? GetLength() : static_cast<std::int32_t>(at);
}

std::int32_t CTextInputBuffer::LineIndexOf(std::int32_t offset) const
{
    const std::int32_t limit = std::clamp(offset, 0, GetLength());
    return static_cast<std::int32_t>(std::count(text_.begin(), text_.begin() + limit, '\n'));
}

std::int32_t CTextInputBuffer::GetLineStart(std::int32_t line) const
{
    if (line <= 0)
        return 0;
    std::size_t from = 0;
    for (std::int32_t k = 0; k < line; ++k) {
        const auto at = text_.find('\n', from);
        // The text has fewer lines than asked for. A final line feed does open one more, empty
        // line, which starts at the text length.
        if (at == std::string::npos)
            return -1;
        from = at + 1;
    }
    return static_cast<std::int32_t>(from);
}

std::pair<std::int32_t, std::int32_t> CTextInputBuffer::LocateColumn(std::int32_t offset, std::int32_t column) const
{
    std::int32_t i = LineStartOf(offset);
    std::int32_t col = 0;
    auto step = [&]() {
        const auto b = static_cast<std::uint8_t>(text_[i]);
        if (b == 0x09)
            col = col - (col % 4) + 4;
        else
            col += IsLeadByte(b) ? 2 : 1;
        i += CharBytesAt(i);
    };
    if (column < 0) {
        const std::int32_t target = std::clamp(offset, 0, GetLength());
        while (i < target)
            step();
        return {offset, col};
    }
    const std::int32_t end = LineEndOf(offset);
    // Stops at the first boundary at or past the column, so it can overshoot: column 3 in a line
    // of two-byte characters gives column 4.
    while (i < end && col < column)
        step();
    return {i, col};
}

} // namespace bren
