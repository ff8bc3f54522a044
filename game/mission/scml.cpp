/*
 * Loads a chapter list through XML callbacks that run inside the constructor. A start element
 * creates a chapter from its attributes, later text elements fill in that newest chapter, and the
 * closing root element sorts the list. The loaded list can then be filtered by the player's
 * scripts, given a resume entry or searched by index, which is how the player's chapter is found
 * when its end script is run.
 */
#include "game/mission/scml.h"

#include <algorithm>
#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "game/app/game_data.h"
#include "game/player/player.h"
#include "game/resource/media.h"

namespace thv {

namespace {

std::string Require(bren::CXmlReader& reader, const char** attributes, const char* name)
{
    std::string value;
    if (!reader.GetAttribute(attributes, name, value))
        throw bren::Common::CException(
            bren::FormatString("NotFound:%s(%d)", name, static_cast<int>(reader.GetCurrentLineNumber())));
    return value;
}

} // namespace

CScml::CScml(const std::string& fileName)
{
    const bren::StreamRef stream = OpenResource(fileName);
    bren::ThrowIfNotFound(stream, fileName);
    std::string text;
    const DWORD size = stream->GetSize();
    // Parse takes an int length, so a size above 0x7fffffff counts as not loaded; an empty file
    // skips the read but is still parsed.
    bool loaded = size != bren::STREAM_UNKNOWN && size <= 0x7fffffffu;
    if (loaded) {
        text.resize(size);
        loaded = size == 0 || stream->Read(text.data(), size);
    }
    if (loaded)
        loaded = Parse(text.data(), static_cast<int>(text.size()), true) != 0;
    // A failure held from a handler goes first, so the caller learns which attribute was missing
    // instead of getting the general load error.
    if (std::exception_ptr failure = TakeFailure()) {
        chapters_.clear();
        std::rethrow_exception(failure);
    }
    if (!loaded) {
        chapters_.clear();
        throw bren::Common::CException("Failed Load:" + fileName);
    }
}

CScml::~CScml() = default;

void CScml::OnStartElement(const char* name, const char** attributes)
{
    // An exception thrown here is held for the constructor to rethrow, as it should not unwind
    // through the parser's callback.
    RunGuarded([&] { StartElement(name, attributes); }, true);
}

void CScml::StartElement(const char* name, const char** attributes)
{
    if (std::strcmp(name, "scml") == 0) {
        Require(*this, attributes, "name");
        Require(*this, attributes, "hero");
    } else if (std::strcmp(name, "chapter") == 0) {
        // The chapter joins the list only after all its attributes were found. An unreadable index
        // counts as 0, while a missing one throws.
        ChapterRef chapter(new CChapter());
        const std::string index = Require(*this, attributes, "index");
        if (!bren::ParseInt(index.c_str(), chapter->index))
            chapter->index = 0;
        chapter->name = Require(*this, attributes, "name");
        chapter->img = Require(*this, attributes, "img");
        chapter->thumbnail = Require(*this, attributes, "thumbnail");
        chapters_.push_back(chapter);
    }
}

// The element name alone picks the field, and the text goes to the chapter started last. Nothing
// may be stored after a failure: a chapter 3 without "img" never joins the list, so its texts
// would overwrite those of chapter 2.
bool CScml::OnTextBeforeEnd(const char* name, const std::string& text)
{
    // Texts before the first chapter belong to none and are dropped.
    if (chapters_.empty() || HasFailed())
        return true;
    CChapter& chapter = *chapters_.back();
    if (std::strcmp(name, "precondition") == 0)
        chapter.precondition.SetText(text);
    else if (std::strcmp(name, "state") == 0)
        chapter.state.SetText(text);
    else if (std::strcmp(name, "start") == 0)
        chapter.start.SetText(text);
    else if (std::strcmp(name, "end") == 0)
        chapter.end.SetText(text);
    else if (std::strcmp(name, "plot") == 0)
        chapter.plot = text;
    return true;
}

void CScml::OnEndElement(const char* name)
{
    if (std::strcmp(name, "scml") == 0)
        std::stable_sort(chapters_.begin(), chapters_.end(),
                         [](const ChapterRef& a, const ChapterRef& b) { return a->index < b->index; });
}

void CScml::FilterByPrecondition(CPlayer& player)
{
    // The scripts run while the list is still whole; the swap comes last, so one that throws
    // leaves it unchanged.
    std::vector<ChapterRef> kept;
    for (const ChapterRef& chapter : chapters_)
        if (chapter->precondition.IsEmpty() || player.RunScript(chapter->precondition))
            kept.push_back(chapter);
    chapters_.swap(kept);
}

bool CScml::AddResumeEntry(CPlayer& player)
{
    std::int32_t index = 0;
    if (!GetChapterIndex(player, index))
        return false;
    // A chapter that FilterByPrecondition has already dropped is not found, and so gets no resume
    // entry.
    const ChapterRef chapter = FindChapter(index);
    if (chapter.empty())
        return false;
    ChapterRef resume(new CChapter());
    // With -1, a search for the real index, say 4, still finds the full chapter behind this entry.
    resume->index = -1;
    resume->name = FillTextFormat(LookupText("_saved_chapter"), chapter->name);
    resume->img = chapter->img;
    resume->thumbnail = chapter->thumbnail;
    resume->end = chapter->end;
    resume->plot = chapter->plot;
    chapters_.insert(chapters_.begin(), resume);
    return true;
}

ChapterRef CScml::FindChapter(std::int32_t index) const
{
    for (const ChapterRef& chapter : chapters_)
        if (chapter->index == index)
            return chapter;
    return ChapterRef();
}

bool GetChapterIndex(CPlayer& player, std::int32_t& index)
{
    const bren::CTypedValue& value = player.GetVariable("sc" + std::string("ChapterIndex"));
    if (value.GetType() == bren::TYPE_NIL)
        return false;
    return bren::ParseInt(value.ToText().c_str(), index);
}

bool RunChapterEndScript(CPlayer& player, const std::string& fileName)
{
    // Loaded before the index is looked up, so a faulty file throws even when no index is set.
    CScml scml(fileName);
    std::int32_t index = 0;
    if (!GetChapterIndex(player, index))
        return false;
    const ChapterRef chapter = scml.FindChapter(index);
    if (chapter.empty() || chapter->end.IsEmpty())
        return false;
    player.RunScript(chapter->end);
    return true;
}

} // namespace thv
