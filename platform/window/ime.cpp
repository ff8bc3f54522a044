/*
 * Keeps input-method state in contexts and answers the Imm calls from them. SDL editing events
 * fill a window's context with CP932 text and post WM_IME messages, after which the program can
 * read the composition back through its context handle; committed text ends the composition.
 * Candidate lists are supplied through ImeSetCandidates and stored as the finished byte structure
 * that the Imm calls copy out. One lock guards both context maps, and messages are posted after it
 * is released. Apart from this, a focus count decides whether SDL text input is running.
 */
#include "platform/window/ime.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/encoding.h"
#include "platform/window/messages.h"

namespace {

// While composing is true, a start message is owed its end message. A context that is not open
// ignores SDL's editing events.
struct Context {
    platform::ImeComposition composition;
    std::vector<std::uint8_t> candidates; // the candidate-list structure, empty when none
    bool open = true;
    bool composing = false;
};

std::mutex g_lock;
// Window contexts are made on first use and stay until ImeReset. The address of a Context is the
// HIMC callers hold.
std::map<HWND, std::unique_ptr<Context>> g_windowContexts;
std::map<Context*, std::unique_ptr<Context>> g_createdContexts;

// The handle is only compared, not followed, until a map is found to own it, so an unknown one
// gives null. The caller holds g_lock.
Context* Find(HIMC himc)
{
    auto* c = static_cast<Context*>(himc);
    if (!c)
        return nullptr;
    for (auto& [w, ctx] : g_windowContexts)
        if (ctx.get() == c)
            return c;
    return g_createdContexts.count(c) ? c : nullptr;
}

Context& ForWindow(HWND hwnd)
{
    auto& slot = g_windowContexts[hwnd];
    if (!slot)
        slot = std::make_unique<Context>();
    return *slot;
}

void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    // Lowest byte first: 258 is stored as 2, 1, 0, 0. The caller makes sure that four bytes fit at
    // the position.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Bytes of one composition kind; cursor and delta are values, not data.
std::vector<std::uint8_t> DataOf(const Context& c, DWORD index)
{
    const auto& comp = c.composition;
    auto clauseBytes = [](const std::vector<std::uint32_t>& clauses) {
        std::vector<std::uint8_t> out(clauses.size() * 4);
        for (std::size_t i = 0; i < clauses.size(); ++i)
            PutU32(out, i * 4, clauses[i]);
        return out;
    };
    switch (index) {
    case GCS_COMPSTR:
        return {comp.text.begin(), comp.text.end()};
    case GCS_COMPATTR:
        return comp.attributes;
    case GCS_COMPCLAUSE:
        return clauseBytes(comp.clauses);
    case GCS_RESULTSTR:
        return {comp.result.begin(), comp.result.end()};
    case GCS_RESULTCLAUSE:
        // A result is reported as one clause from 0 to its length: six bytes of text give the
        // values 0 and 6, eight bytes in all. Without a result there are no boundaries either.
        if (comp.result.empty())
            return {};
        return clauseBytes({0u, static_cast<std::uint32_t>(comp.result.size())});
    default:
        return {};
    }
}

} // namespace

HIMC ImmGetContext(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    std::lock_guard<std::mutex> g(g_lock);
    // The same window gets the same context each time, so ImmReleaseContext has nothing to free.
    return &ForWindow(hwnd);
}

BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }

HIMC ImmCreateContext()
{
    std::lock_guard<std::mutex> g(g_lock);
    auto c = std::make_unique<Context>();
    Context* p = c.get();
    g_createdContexts[p] = std::move(c);
    return p;
}

BOOL ImmDestroyContext(HIMC himc)
{
    std::lock_guard<std::mutex> g(g_lock);
    // Only contexts from ImmCreateContext are in this map; a window's own context gives FALSE and
    // stays.
    return g_createdContexts.erase(static_cast<Context*>(himc)) ? TRUE : FALSE;
}

LONG ImmGetCompositionStringA(HIMC himc, DWORD index, void* buffer, DWORD len)
{
    std::lock_guard<std::mutex> g(g_lock);
    Context* c = Find(himc);
    if (!c)
        return IMM_ERROR_GENERAL;
    if (index == GCS_CURSORPOS)
        return c->composition.cursor;
    if (index == GCS_DELTASTART)
        return c->composition.deltaStart;
    const auto data = DataOf(*c, index);
    // A zero length or null buffer asks for the size in bytes. Otherwise as much as fits is
    // copied, without a terminator: of ten bytes, a length of 4 copies and returns 4.
    if (len == 0 || !buffer)
        return static_cast<LONG>(data.size());
    const std::size_t n = std::min<std::size_t>(len, data.size());
    if (n)
        std::memcpy(buffer, data.data(), n);
    return static_cast<LONG>(n);
}

DWORD ImmGetCandidateListCountA(HIMC himc, DWORD* listCount)
{
    std::lock_guard<std::mutex> g(g_lock);
    Context* c = Find(himc);
    if (listCount)
        *listCount = (c && !c->candidates.empty()) ? 1 : 0;
    return (c && !c->candidates.empty()) ? static_cast<DWORD>(c->candidates.size()) : 0;
}

DWORD ImmGetCandidateListA(HIMC himc, DWORD index, void* buffer, DWORD len)
{
    std::lock_guard<std::mutex> g(g_lock);
    Context* c = Find(himc);
    // There is at most one list, so an index other than 0 finds nothing.
    if (!c || index != 0 || c->candidates.empty())
        return 0;
    const auto size = static_cast<DWORD>(c->candidates.size());
    if (len == 0 || !buffer)
        return size;
    // Unlike composition text, the list is copied whole or not at all, since its offsets refer to
    // the whole structure.
    if (len < size)
        return 0;
    std::memcpy(buffer, c->candidates.data(), size);
    return size;
}

BOOL ImmNotifyIME(HIMC himc, DWORD action, DWORD index, DWORD value)
{
    std::lock_guard<std::mutex> g(g_lock);
    Context* c = Find(himc);
    if (!c)
        return FALSE;
    if (action == NI_COMPOSITIONSTR && index == CPS_CANCEL) {
        c->composition = platform::ImeComposition{};
        // The next editing text then counts as a new composition and posts WM_IME_STARTCOMPOSITION
        // again.
        c->composing = false;
        if (VideoUp())
            SDL_ClearComposition();
        return TRUE;
    }
    // The page start lies at byte 16 of the 24-byte fixed part; the size test keeps the write
    // inside the list and refuses an empty one.
    if (action == NI_SETCANDIDATE_PAGESTART && c->candidates.size() >= 24) {
        PutU32(c->candidates, 16, value);
        return TRUE;
    }
    return FALSE;
}

BOOL ImmSetOpenStatus(HIMC himc, BOOL open)
{
    std::lock_guard<std::mutex> g(g_lock);
    Context* c = Find(himc);
    if (!c)
        return FALSE;
    c->open = open != FALSE;
    return TRUE;
}

BOOL ImmGetOpenStatus(HIMC himc)
{
    std::lock_guard<std::mutex> g(g_lock);
    Context* c = Find(himc);
    return (c && c->open) ? TRUE : FALSE;
}

namespace platform {

void ImeSetComposition(HIMC himc, const ImeComposition& composition)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (Context* c = Find(himc))
        c->composition = composition;
}

const ImeComposition& ImeGetComposition(HIMC himc)
{
    // Static, so that the reference returned for an unknown handle stays valid.
    static const ImeComposition empty;
    std::lock_guard<std::mutex> g(g_lock);
    Context* c = Find(himc);
    return c ? c->composition : empty;
}

void ImeSetCandidates(HIMC himc, const std::vector<std::string>& candidates, DWORD selection, DWORD pageSize)
{
    std::lock_guard<std::mutex> g(g_lock);
    Context* c = Find(himc);
    if (!c)
        return;
    c->candidates.clear();
    if (candidates.empty())
        return;
    // Six 32-bit fields come first, then one offset per candidate, then the strings with their
    // terminators. Two candidates of 2 and 4 bytes give a header of 32, a size of 40 and string
    // offsets 32 and 35.
    const std::size_t header = 24 + 4 * candidates.size();
    std::size_t size = header;
    for (const auto& s : candidates)
        size += s.size() + 1;
    // The zero fill supplies the string terminators, which the copying below skips over.
    std::vector<std::uint8_t> b(size, 0);
    PutU32(b, 0, static_cast<std::uint32_t>(size));
    PutU32(b, 4, 1); // IME_CAND_READ
    PutU32(b, 8, static_cast<std::uint32_t>(candidates.size()));
    PutU32(b, 12, selection);
    // Rounds the selection down to the start of its page: selection 7 with pages of 5 gives 5. A
    // page size of 0 must not reach the division.
    PutU32(b, 16, pageSize ? selection / pageSize * pageSize : 0);
    PutU32(b, 20, pageSize);
    std::size_t at = header;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        PutU32(b, 24 + 4 * i, static_cast<std::uint32_t>(at));
        std::memcpy(b.data() + at, candidates[i].data(), candidates[i].size());
        at += candidates[i].size() + 1;
    }
    c->candidates = std::move(b);
}

void ImeOnTextEditing(HWND hwnd, const char* utf8, int start, int length)
{
    if (!hwnd)
        return;
    bool post_start = false, post_end = false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        Context& c = ForWindow(hwnd);
        if (!c.open)
            return;
        const std::string text = utf8 ? utf8 : "";
        if (text.empty()) {
            // Empty text ends a composition only if one was running, so repeated empty events post
            // no further end message.
            post_end = c.composing;
            c.composing = false;
            c.composition = ImeComposition{};
        } else {
            post_start = !c.composing;
            c.composing = true;
            // Character offsets become CP932 byte offsets, one code point at a time.
            ImeComposition comp;
            // Entry i is the byte where character i begins, and the last entry is the total
            // length. A Latin letter followed by one kana gives 0, 1, 3.
            std::vector<std::int32_t> offsets{0};
            for (std::size_t i = 0; i < text.size();) {
                // The lead byte gives the length of the UTF-8 sequence. Any other byte counts as
                // one, so the loop moves on even over malformed text, and substr stops at the end
                // of a cut-off sequence.
                std::size_t n = 1;
                const auto lead = static_cast<unsigned char>(text[i]);
                if (lead >= 0xF0)
                    n = 4;
                else if (lead >= 0xE0)
                    n = 3;
                else if (lead >= 0xC0)
                    n = 2;
                comp.text += Utf8ToCp932(text.substr(i, n)); // as the committed text will read
                offsets.push_back(static_cast<std::int32_t>(comp.text.size()));
                i += n;
            }
            const int chars = static_cast<int>(offsets.size()) - 1;
            // Start and length are held within the text: with 3 characters, start 2 and length 5
            // cover only the last one. A negative length selects nothing.
            const int first = std::clamp(start, 0, chars);
            const int last = std::clamp(first + std::max(length, 0), first, chars);
            comp.cursor = offsets[first];
            comp.deltaStart = 0;
            comp.attributes.assign(comp.text.size(), 0);
            // Marks the bytes of the selected characters. With offsets 0, 1, 3, start 1 and length
            // 1, the attributes become 0, 1, 1.
            for (int k = offsets[first]; k < offsets[last]; ++k)
                comp.attributes[k] = 1;
            comp.clauses = {0u, static_cast<std::uint32_t>(comp.text.size())};
            c.composition = std::move(comp);
        }
    }
    // The start message goes out before the first composition message, which only non-empty text
    // posts.
    if (post_start)
        PostMessageA(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    if (post_end) {
        PostMessageA(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
    } else if (utf8 && *utf8) {
        PostMessageA(hwnd, WM_IME_COMPOSITION, 0,
                     static_cast<LPARAM>(GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS | GCS_DELTASTART));
    }
}

void ImeOnTextInput(HWND hwnd)
{
    bool post_end = false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Looks up without creating: plain typing in a window that has no running composition
        // changes nothing and posts nothing.
        auto it = g_windowContexts.find(hwnd);
        if (it == g_windowContexts.end() || !it->second->composing)
            return;
        it->second->composing = false;
        it->second->composition = ImeComposition{};
        post_end = true;
    }
    if (post_end)
        PostMessageA(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
}

void ImeSetCaretRect(HWND, const RECT& rect)
{
    if (!VideoUp())
        return;
    // SDL takes a width and height where RECT has edges: left 10 and right 12 give a width of 2.
    SDL_Rect r{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    SDL_SetTextInputRect(&r);
}

namespace {
int g_focusCount = 0;
} // namespace

void ImeFocusGained()
{
    // Only the step from 0 to 1 starts text input. A gain while video is down is still counted,
    // and ImeSyncTextInput can apply it later.
    if (g_focusCount++ == 0 && VideoUp())
        SDL_StartTextInput();
}

void ImeFocusLost()
{
    // A loss without a matching gain is ignored, so the count cannot go below 0 and swallow a
    // later gain.
    if (g_focusCount == 0)
        return;
    if (--g_focusCount == 0 && VideoUp())
        SDL_StopTextInput();
}

int ImeFocusCount() { return g_focusCount; }

// Brings SDL into line with the count, whatever was started or stopped before.
void ImeSyncTextInput()
{
    if (!VideoUp())
        return;
    if (g_focusCount > 0)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void ImeReset()
{
    // Zeroed before the sync, which therefore stops text input. Clearing the maps frees the
    // contexts, so handles given out earlier must not be used again.
    g_focusCount = 0;
    ImeSyncTextInput();
    std::lock_guard<std::mutex> g(g_lock);
    g_windowContexts.clear();
    g_createdContexts.clear();
}

} // namespace platform
