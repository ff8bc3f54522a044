#pragma once
// The text of one entry field (Shift-JIS), its caret and its input rules: every editing step
// that works on the text alone. A two-byte character is never split: a lead byte that cannot
// be stored marks its trail to be dropped too. Lines end with a line feed; a carriage return
// is never stored.
#include <cstdint>
#include <string>
#include <utility>

namespace bren {

class CTextInputBuffer {
public:
    explicit CTextInputBuffer(const std::string& initial = std::string());
    virtual ~CTextInputBuffer() = default;

    static bool IsLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
    static bool IsRejectedByte(std::uint8_t b);

    const std::string& GetText() const { return text_; }
    std::int32_t GetLength() const { return static_cast<std::int32_t>(text_.size()); }
    void SetText(const std::string& text);
    void AppendText(const std::string& text);
    void InsertText(const std::string& text);

    void SetInputKind(std::int32_t kind);
    std::int32_t GetInputKind() const { return kind_; }
    void SetMaxLength(std::int32_t max) { maxLength_ = max; }
    std::int32_t GetMaxLength() const { return maxLength_; }
    void SetMultiLine(bool on) { multiLine_ = on; }
    bool IsMultiLine() const { return multiLine_; }
    void SetTabInput(bool on) { tabs_ = on; }
    bool IsTabInput() const { return tabs_; }
    void SetPageLines(std::int32_t n) { pageLines_ = n; }
    std::int32_t GetPageLines() const { return pageLines_; }
    std::int32_t GetGoalColumn() const { return goalColumn_; }

    std::string GetCharAt(std::int32_t index) const;
    std::string GetCharAtCaret() const;
    std::string Substring(std::int32_t offset, std::int32_t length) const;

    // Typed input: one byte of a WM_CHAR stream.
    void InsertChar(std::uint8_t byte);
    void InsertByte(std::uint8_t byte);
    // Raw erase of bytes (clamped to the text); the caret stays inside the text.
    void EraseBytes(std::int32_t offset, std::int32_t length);
    void Backspace();
    void Delete();
    // Navigation keys (virtual-key codes); Ctrl is read from the keyboard state.
    void OnKeyDown(std::int32_t vk);

    // The position is clamped to the text, since the input method may set it from outside.
    void SetCaret(std::int32_t position, bool isByteOffset);
    std::int32_t GetCaret(bool asByteOffset) const;
    void CaretToStart() { caret_ = 0; }
    void CaretToEnd() { caret_ = GetLength(); }
    void CaretToLineStart() { caret_ = LineStartOf(caret_); }
    void CaretToLineEnd() { caret_ = LineEndOf(caret_); }
    void MoveCaretChars(std::int32_t n);
    void MoveCaretLines(std::int32_t n);

    std::int32_t CharCountOf(std::int32_t byteCount) const;
    std::int32_t ByteOffsetOf(std::int32_t charIndex) const;
    std::int32_t LineStartOf(std::int32_t offset) const;
    std::int32_t LineEndOf(std::int32_t offset) const;
    std::int32_t LineIndexOf(std::int32_t offset) const;
    std::int32_t GetLineStart(std::int32_t line) const;
    // (boundary offset, display column); a negative column asks for the column of the offset.
    std::pair<std::int32_t, std::int32_t> LocateColumn(std::int32_t offset, std::int32_t column) const;

private:
    bool PassesKind(std::uint8_t b) const;
    std::int32_t CharBytesAt(std::int32_t offset) const;

    std::string text_;
    std::int32_t kind_ = 0;
    std::int32_t maxLength_ = -1;
    bool multiLine_ = true;
    bool tabs_ = true;
    std::int32_t caret_ = 0;
    std::int32_t goalColumn_ = -1;
    std::int32_t pageLines_ = 4;
    std::uint8_t pendingLead_ = 0;
};

} // namespace bren
