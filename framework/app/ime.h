#pragma once
// Text entry through the system input method. The system's composition and candidate windows
// are suppressed; a hook on the game window keeps the composition state (Shift-JIS text, clause
// attribute runs, cursor) and a copy of the candidate list for the framework to draw.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/app/text_input_buffer.h"
#include "framework/app/window_handle.h"
#include "platform/window/ime.h"

namespace bren {

// A window's input context (or a created one) for the length of a scope.
class CImeContext {
public:
    explicit CImeContext(HWND window);
    ~CImeContext();
    CImeContext(const CImeContext&) = delete;
    CImeContext& operator=(const CImeContext&) = delete;

    HIMC Get() const { return context_; }
    // List 0 of the input method into out; false when it has none or the call fails.
    bool GetCandidateList(class CImeCandidateList& out) const;
    // Kind's data into buffer (released when empty or unreadable); answers the length.
    std::int32_t GetCompositionData(DWORD kind, std::vector<std::uint8_t>& buffer) const;
    std::int32_t GetCompositionText(DWORD kind, std::string& text) const;
    std::int32_t GetCompositionLength(DWORD kind, void* buffer, std::int32_t size) const;
    void SetCandidatePageStart(DWORD start) const;
    // The input method pages by its own size: nothing is asked of it.
    int SetCandidatePageSize(DWORD) const { return 1; }
    void CancelComposition() const;
    void SetOpenStatus(bool open) const;
    bool GetOpenStatus() const;

private:
    HWND window_;
    HIMC context_;
};

// A copy of one candidate list in the input method's layout: size, style, count, selection,
// page start, page size (32-bit each), one offset per candidate, then the texts.
class CImeCandidateList {
public:
    CImeCandidateList() : bytes_(28, 0) {}
    explicit CImeCandidateList(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    DWORD Count() const { return Field(8); }
    DWORD Selection() const { return Field(12); }
    DWORD PageSize() const { return Field(20); }
    DWORD PageIndex() const { return PageSize() ? Selection() / PageSize() : 0; }
    DWORD PageStart() const { return PageIndex() * PageSize(); }
    // The text of candidate i; null when i is not below the count or the entry is damaged.
    const char* Candidate(DWORD i) const;
    bool IsEmpty() const { return Count() == 0; }
    void CopyFrom(const CImeCandidateList& other);
    void Clear() { std::fill(bytes_.begin(), bytes_.end(), 0); }
    void Update(const CImeContext& context, WPARAM notification, LPARAM bits, std::int32_t preferredPageSize);
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    DWORD Field(std::size_t at) const;
    std::vector<std::uint8_t> bytes_;
};

struct ImeAttributeRun {
    std::int32_t attribute;
    std::int32_t start;
    std::int32_t length;
    bool operator==(const ImeAttributeRun&) const = default;
};

// Consecutive equal attribute bytes as runs covering all bytes.
std::vector<ImeAttributeRun> BuildAttributeRuns(const std::vector<std::uint8_t>& attributes);

class CImeWindowHandle : public CWindowHandle {
public:
    explicit CImeWindowHandle(std::int32_t preferredPageSize);

    bool HandleMessage(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result) override;

    virtual const std::string& GetCompositionString() const { return compositionString_; }
    virtual const std::string& GetReadingString() const { return readingString_; }
    virtual const std::string& GetResultString() const { return resultString_; }
    virtual const std::string& GetResultReadingString() const { return resultReadingString_; }
    virtual std::int32_t GetCursorPosition() const { return cursorPosition_; }
    virtual std::int32_t GetDeltaStart() const { return deltaStart_; }
    virtual const std::vector<ImeAttributeRun>& GetAttributeRuns() const { return attributeRuns_; }
    virtual const std::vector<ImeAttributeRun>& GetReadingAttributeRuns() const { return readingAttributeRuns_; }
    virtual const CImeCandidateList& GetCandidates() const { return candidates_; }

    virtual bool OnReport(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnStartComposition(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnEndComposition(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnComposition(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnSetContext(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnNotify(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnControl(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnCompositionFull(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnSelect(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnImeChar(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnRequest(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnImeKeyDown(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnImeKeyUp(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnKeyDown(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnChar(WPARAM& wParam, LPARAM& lParam, LRESULT& result);

    virtual bool OnOpenCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnChangeCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnCloseCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT& result);
    virtual bool OnSetCandidatePos(WPARAM&, LPARAM&, LRESULT&) { return false; }
    virtual bool OnSetCompositionFont(WPARAM&, LPARAM&, LRESULT&) { return false; }
    virtual bool OnSetCompositionWindow(WPARAM&, LPARAM&, LRESULT&) { return false; }
    virtual bool OnOpenStatusWindow(WPARAM&, LPARAM&, LRESULT&) { return false; }
    virtual bool OnCloseStatusWindow(WPARAM&, LPARAM&, LRESULT&) { return false; }
    virtual bool OnSetStatusWindowPos(WPARAM&, LPARAM&, LRESULT&) { return false; }
    virtual bool OnSetConversionMode(WPARAM&, LPARAM&, LRESULT&) { return false; }
    virtual bool OnSetOpenStatus(WPARAM&, LPARAM&, LRESULT&) { return false; }
    virtual bool OnSetSentenceMode(WPARAM&, LPARAM&, LRESULT&) { return false; }
    virtual bool OnGuideline(WPARAM&, LPARAM&, LRESULT&) { return false; }
    virtual bool OnPrivate(WPARAM&, LPARAM&, LRESULT&) { return false; }

    std::int32_t GetPreferredPageSize() const { return preferredPageSize_; }
    CTextInputBuffer& GetTextBuffer() { return text_; }
    const std::vector<std::uint8_t>& GetCompositionClauses() const { return compositionClauses_; }

private:
    void ClearComposition();

    CTextInputBuffer text_;
    CImeCandidateList candidates_;
    std::int32_t preferredPageSize_;
    std::vector<ImeAttributeRun> attributeRuns_;
    std::vector<ImeAttributeRun> readingAttributeRuns_;
    std::vector<std::uint8_t> compositionClauses_, readingClauses_, resultClauses_, resultReadingClauses_;
    std::int32_t cursorPosition_ = 0;
    std::int32_t deltaStart_ = 0;
    std::string compositionString_, readingString_, resultString_, resultReadingString_;
};

} // namespace bren
