/*
 * Follows the input method of a window and keeps a copy of its state for the program to draw.
 * HandleMessage sends each window message to a handler; the composition and candidate handlers
 * open a short-lived CImeContext, read the data through it and store it in the window handle's
 * members. Closing messages empty those members again. The handlers for composition, candidates
 * and typed keys return false even after doing their work, while OnSetContext answers the message
 * itself and returns true.
 */
#include "framework/app/ime.h"

#include <cstring>

#include "framework/core/log.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace bren {

namespace {
// These kinds are binary arrays, not text, so GetCompositionData adds no terminating byte to them.
bool IsAttributeOrClauseKind(DWORD kind)
{
    return kind == GCS_COMPREADATTR || kind == GCS_COMPREADCLAUSE || kind == GCS_COMPATTR || kind == GCS_COMPCLAUSE;
}
} // namespace

// With a window its own context is borrowed; without one a new context is created. The destructor
// has to undo the matching call, and window_ tells it which.
CImeContext::CImeContext(HWND window)
    : window_(window), context_(window ? ImmGetContext(window) : ImmCreateContext())
{
}

CImeContext::~CImeContext()
{
    if (window_)
        ImmReleaseContext(window_, context_);
    else
        ImmDestroyContext(context_);
}

bool CImeContext::GetCandidateList(CImeCandidateList& out) const
{
    DWORD lists = 0;
    // The first call gives the byte size to allocate and the second fills it. Just list 0 is
    // fetched, and out is left alone on every failure.
    const DWORD size = ImmGetCandidateListCountA(context_, &lists);
    if (size == 0 || lists == 0)
        return false;
    std::vector<std::uint8_t> bytes(size, 0);
    if (ImmGetCandidateListA(context_, 0, bytes.data(), size) == 0)
        return false;
    out = CImeCandidateList(std::move(bytes));
    return true;
}

// Returns the length in bytes, or the system's value below 1 when there is nothing to read or the
// query fails. If the second call fails the buffer is emptied but the length is still positive, so
// callers check both.
std::int32_t CImeContext::GetCompositionData(DWORD kind, std::vector<std::uint8_t>& buffer) const
{
    const LONG length = ImmGetCompositionStringA(context_, kind, nullptr, 0);
    if (length < 1) {
        buffer.clear();
        return length;
    }
    // Text gets one extra zero byte: 3 bytes of string make a buffer of 4, while 3 attributes make
    // a buffer of 3.
    buffer.assign(IsAttributeOrClauseKind(kind) ? length : length + 1, 0);
    if (ImmGetCompositionStringA(context_, kind, buffer.data(), static_cast<DWORD>(length)) < 0)
        buffer.clear();
    return length;
}

// Leaves text unchanged when nothing was read, so a caller that wants an empty string then has to
// clear it first, as OnComposition does. The text ends at the first zero byte.
std::int32_t CImeContext::GetCompositionText(DWORD kind, std::string& text) const
{
    std::vector<std::uint8_t> data;
    const std::int32_t length = GetCompositionData(kind, data);
    if (length > 0 && !data.empty()) {
        const auto* p = reinterpret_cast<const char*>(data.data());
        text.assign(p, strnlen(p, data.size()));
    }
    return length;
}

// Without a buffer this passes on the system's answer: a byte length, or for GCS_CURSORPOS and
// GCS_DELTASTART the position itself. With a buffer, an empty, failed or too long result gives -2
// and nothing is written.
std::int32_t CImeContext::GetCompositionLength(DWORD kind, void* buffer, std::int32_t size) const
{
    const LONG length = ImmGetCompositionStringA(context_, kind, nullptr, 0);
    if (!buffer)
        return length;
    if (length <= 0 || length > size)
        return -2;
    return ImmGetCompositionStringA(context_, kind, buffer, static_cast<DWORD>(size));
}

// The 0 names the first candidate list, the same one that GetCandidateList fetches.
void CImeContext::SetCandidatePageStart(DWORD start) const { ImmNotifyIME(context_, NI_SETCANDIDATE_PAGESTART, 0, start); }
void CImeContext::CancelComposition() const { ImmNotifyIME(context_, NI_COMPOSITIONSTR, CPS_CANCEL, 0); }
void CImeContext::SetOpenStatus(bool open) const { ImmSetOpenStatus(context_, open ? TRUE : FALSE); }
bool CImeContext::GetOpenStatus() const { return ImmGetOpenStatus(context_) != FALSE; }

DWORD CImeCandidateList::Field(std::size_t at) const
{
    // Reading past the end gives 0, so an empty or short buffer needs no separate check. The bytes
    // are put together lowest first, which needs no alignment.
    if (at + 4 > bytes_.size())
        return 0;
    return DWORD(bytes_[at]) | DWORD(bytes_[at + 1]) << 8 | DWORD(bytes_[at + 2]) << 16 | DWORD(bytes_[at + 3]) << 24;
}

const char* CImeCandidateList::Candidate(DWORD i) const
{
    if (i >= Count())
        return nullptr;
    // Six 4-byte fields come before the offset table, so it starts at byte 24 and candidate 2 has
    // its offset at byte 32. Offsets count from the start of the list.
    const DWORD offset = Field(24 + std::size_t(i) * 4);
    // A copied list is trusted only as far as its own bytes reach.
    if (offset == 0 || offset >= bytes_.size())
        return nullptr;
    const auto* p = reinterpret_cast<const char*>(bytes_.data() + offset);
    // The string must end inside the buffer, or a reader would run past it. The returned pointer
    // points into bytes_, so it must not be kept across an Update or another change of the list.
    if (std::memchr(p, 0, bytes_.size() - offset) == nullptr)
        return nullptr;
    return p;
}

void CImeCandidateList::CopyFrom(const CImeCandidateList& other)
{
    // The buffer grows but does not shrink. After a shorter list the bytes beyond it are left over
    // from the earlier one, so the buffer size says nothing about the length of the current list.
    if (bytes_.size() < other.bytes_.size())
        bytes_.resize(other.bytes_.size());
    std::copy(other.bytes_.begin(), other.bytes_.end(), bytes_.begin());
}

void CImeCandidateList::Update(const CImeContext& context, WPARAM notification, LPARAM, std::int32_t preferredPageSize)
{
    // Fetching into a separate list keeps the old candidates when the fetch fails, and keeps the
    // old page available for the comparison below.
    CImeCandidateList fetched;
    if (!context.GetCandidateList(fetched))
        return;
    // The page size is not requested while the list is just opening, nor when it already matches;
    // 0 means no preference.
    if (notification != IMN_OPENCANDIDATE && preferredPageSize != 0 &&
        static_cast<DWORD>(preferredPageSize) != fetched.PageSize())
        context.SetCandidatePageSize(static_cast<DWORD>(preferredPageSize));
    // Has to be worked out before CopyFrom overwrites the old page. PageStart below then reads the
    // new list, so the input method is told the start of the page it has moved to.
    const bool samePage = IsEmpty() || PageIndex() == fetched.PageIndex();
    CopyFrom(fetched);
    if (!samePage)
        context.SetCandidatePageStart(PageStart());
}

// Joins equal neighbours into runs of attribute, start and length: 0 0 1 1 1 2 becomes (0, 0, 2),
// (1, 2, 3), (2, 5, 1). No attributes give no runs.
std::vector<ImeAttributeRun> BuildAttributeRuns(const std::vector<std::uint8_t>& attributes)
{
    std::vector<ImeAttributeRun> runs;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (!runs.empty() && runs.back().attribute == attributes[i])
            ++runs.back().length;
        else
            runs.push_back({attributes[i], static_cast<std::int32_t>(i), 1});
    }
    return runs;
}

CImeWindowHandle::CImeWindowHandle(std::int32_t preferredPageSize)
{
    // Keeps the size within 9 to 31. The unsigned compare makes a negative value very large, so -1
    // becomes 31, while 0 becomes 9.
    const auto size = static_cast<std::uint32_t>(preferredPageSize);
    preferredPageSize_ = size < 9 ? 9 : (size > 31 ? 31 : preferredPageSize);
}

// The parameters are references, so a handler can change what the caller sees afterwards;
// OnSetContext does this to lParam.
bool CImeWindowHandle::HandleMessage(HWND, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    switch (message) {
    case WM_KEYDOWN: return OnKeyDown(wParam, lParam, result);
    case WM_CHAR: return OnChar(wParam, lParam, result);
    case WM_IME_STARTCOMPOSITION: return OnStartComposition(wParam, lParam, result);
    case WM_IME_ENDCOMPOSITION: return OnEndComposition(wParam, lParam, result);
    case WM_IME_COMPOSITION: return OnComposition(wParam, lParam, result);
    case WM_IME_REPORT: return OnReport(wParam, lParam, result);
    case WM_IME_SETCONTEXT: return OnSetContext(wParam, lParam, result);
    case WM_IME_NOTIFY: return OnNotify(wParam, lParam, result);
    case WM_IME_CONTROL: return OnControl(wParam, lParam, result);
    case WM_IME_COMPOSITIONFULL: return OnCompositionFull(wParam, lParam, result);
    case WM_IME_SELECT: return OnSelect(wParam, lParam, result);
    case WM_IME_CHAR: return OnImeChar(wParam, lParam, result);
    case WM_IME_REQUEST: return OnRequest(wParam, lParam, result);
    case WM_IME_KEYDOWN: return OnImeKeyDown(wParam, lParam, result);
    case WM_IME_KEYUP: return OnImeKeyUp(wParam, lParam, result);
    default: return false;
    }
}

// These messages have no work here; a subclass that overrides one takes it over without touching
// the dispatch.
bool CImeWindowHandle::OnReport(WPARAM&, LPARAM&, LRESULT&) { return false; }
bool CImeWindowHandle::OnStartComposition(WPARAM&, LPARAM&, LRESULT&) { return false; }
bool CImeWindowHandle::OnControl(WPARAM&, LPARAM&, LRESULT&) { return false; }
bool CImeWindowHandle::OnCompositionFull(WPARAM&, LPARAM&, LRESULT&) { return false; }
bool CImeWindowHandle::OnSelect(WPARAM&, LPARAM&, LRESULT&) { return false; }
bool CImeWindowHandle::OnImeChar(WPARAM&, LPARAM&, LRESULT&) { return false; }
bool CImeWindowHandle::OnRequest(WPARAM&, LPARAM&, LRESULT&) { return false; }
bool CImeWindowHandle::OnImeKeyDown(WPARAM&, LPARAM&, LRESULT&) { return false; }
bool CImeWindowHandle::OnImeKeyUp(WPARAM&, LPARAM&, LRESULT&) { return false; }

bool CImeWindowHandle::OnKeyDown(WPARAM& wParam, LPARAM&, LRESULT&)
{
    text_.OnKeyDown(static_cast<std::int32_t>(wParam));
    return false;
}

bool CImeWindowHandle::OnChar(WPARAM& wParam, LPARAM&, LRESULT&)
{
    // The character is cut to its low byte before it reaches the text.
    text_.InsertChar(static_cast<std::uint8_t>(wParam));
    return false;
}

bool CImeWindowHandle::OnSetContext(WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    // Keep the system's composition, guide-line and candidate windows hidden.
    lParam = static_cast<LPARAM>(static_cast<std::uint32_t>(lParam) & 0x3FFFFFF0u);
    DefWindowProcA(GetHwnd(), WM_IME_SETCONTEXT, wParam, lParam);
    result = 0;
    return true;
}

bool CImeWindowHandle::OnNotify(WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    // An exception from a notification handler, such as a failed allocation while fetching
    // candidates, ends here and counts as not handled.
    try {
        switch (wParam) {
        case IMN_CLOSESTATUSWINDOW: return OnCloseStatusWindow(wParam, lParam, result);
        case IMN_OPENSTATUSWINDOW: return OnOpenStatusWindow(wParam, lParam, result);
        case IMN_CHANGECANDIDATE: return OnChangeCandidate(wParam, lParam, result);
        case IMN_CLOSECANDIDATE: return OnCloseCandidate(wParam, lParam, result);
        case IMN_OPENCANDIDATE: return OnOpenCandidate(wParam, lParam, result);
        case IMN_SETCONVERSIONMODE: return OnSetConversionMode(wParam, lParam, result);
        case IMN_SETSENTENCEMODE: return OnSetSentenceMode(wParam, lParam, result);
        case IMN_SETOPENSTATUS: return OnSetOpenStatus(wParam, lParam, result);
        case IMN_SETCANDIDATEPOS: return OnSetCandidatePos(wParam, lParam, result);
        case IMN_SETCOMPOSITIONFONT: return OnSetCompositionFont(wParam, lParam, result);
        case IMN_SETCOMPOSITIONWINDOW: return OnSetCompositionWindow(wParam, lParam, result);
        case IMN_SETSTATUSWINDOWPOS: return OnSetStatusWindowPos(wParam, lParam, result);
        case IMN_GUIDELINE: return OnGuideline(wParam, lParam, result);
        case IMN_PRIVATE: return OnPrivate(wParam, lParam, result);
        default: return false;
        }
    } catch (...) {
        return false;
    }
}

// Takes a fresh snapshot: a flag in lParam means that its part is read again, and a part without
// its flag is cleared, so nothing from an earlier message is mixed in. The vector bytes is shared
// scratch space, replaced or emptied by each GetCompositionData call.
bool CImeWindowHandle::OnComposition(WPARAM&, LPARAM& lParam, LRESULT&)
{
    try {
        const auto flags = static_cast<DWORD>(lParam);
        CImeContext context(GetHwnd());
        std::vector<std::uint8_t> bytes;
        if (flags & GCS_COMPATTR) {
            context.GetCompositionData(GCS_COMPATTR, bytes);
            attributeRuns_ = BuildAttributeRuns(bytes);
        } else {
            attributeRuns_.clear();
        }
        if (flags & GCS_COMPCLAUSE)
            context.GetCompositionData(GCS_COMPCLAUSE, compositionClauses_);
        else
            compositionClauses_.clear();
        if (flags & GCS_COMPREADATTR) {
            context.GetCompositionData(GCS_COMPREADATTR, bytes);
            readingAttributeRuns_ = BuildAttributeRuns(bytes);
        } else {
            readingAttributeRuns_.clear();
        }
        if (flags & GCS_COMPREADCLAUSE)
            context.GetCompositionData(GCS_COMPREADCLAUSE, readingClauses_);
        else
            readingClauses_.clear();
        // Cleared even when the flag is set, because GetCompositionText leaves the string as it
        // was if there is nothing to read.
        readingString_.clear();
        if (flags & GCS_COMPREADSTR)
            context.GetCompositionText(GCS_COMPREADSTR, readingString_);
        compositionString_.clear();
        if (flags & GCS_COMPSTR)
            context.GetCompositionText(GCS_COMPSTR, compositionString_);
        // With a null buffer the return value is the position itself, so no data has to be copied.
        cursorPosition_ = (flags & GCS_CURSORPOS) ? context.GetCompositionLength(GCS_CURSORPOS, nullptr, 0) : 0;
        deltaStart_ = (flags & GCS_DELTASTART) ? context.GetCompositionLength(GCS_DELTASTART, nullptr, 0) : 0;
        resultReadingClauses_.clear();
        resultReadingString_.clear();
        // Clauses describe the result string, so they are read just when that string is reported
        // as well.
        if (flags & GCS_RESULTREADSTR) {
            context.GetCompositionText(GCS_RESULTREADSTR, resultReadingString_);
            if (flags & GCS_RESULTREADCLAUSE)
                context.GetCompositionData(GCS_RESULTREADCLAUSE, resultReadingClauses_);
        }
        resultClauses_.clear();
        resultString_.clear();
        if (flags & GCS_RESULTSTR) {
            context.GetCompositionText(GCS_RESULTSTR, resultString_);
            if (flags & GCS_RESULTCLAUSE)
                context.GetCompositionData(GCS_RESULTCLAUSE, resultClauses_);
        }
    } catch (...) {
        // Members handled before the exception keep their new values and the rest their old ones;
        // the message goes on as usual.
        GetLogStream() << "ex:" << 239 << "\n";
    }
    return false;
}

// Empties what OnComposition fills. The candidate list is not touched: it has its own closing
// message.
void CImeWindowHandle::ClearComposition()
{
    attributeRuns_.clear();
    readingAttributeRuns_.clear();
    compositionClauses_.clear();
    readingClauses_.clear();
    resultClauses_.clear();
    resultReadingClauses_.clear();
    cursorPosition_ = 0;
    deltaStart_ = 0;
    compositionString_.clear();
    readingString_.clear();
    resultString_.clear();
    resultReadingString_.clear();
}

bool CImeWindowHandle::OnEndComposition(WPARAM&, LPARAM&, LRESULT&)
{
    ClearComposition();
    return false;
}

bool CImeWindowHandle::OnOpenCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT&)
{
    CImeContext context(GetHwnd());
    // The notification goes along in wParam, which is how Update tells opening from changing.
    candidates_.Update(context, wParam, lParam, preferredPageSize_);
    return false;
}

bool CImeWindowHandle::OnChangeCandidate(WPARAM& wParam, LPARAM& lParam, LRESULT&)
{
    CImeContext context(GetHwnd());
    candidates_.Update(context, wParam, lParam, preferredPageSize_);
    return false;
}

bool CImeWindowHandle::OnCloseCandidate(WPARAM&, LPARAM&, LRESULT&)
{
    // Strings obtained earlier from the list must not be used after this.
    candidates_.Clear();
    return false;
}

} // namespace bren
