/*
 * Reads an arena definition and then serves its rounds, groups and reward. Load takes XML or
 * fetches a file, and the parse feeds OnStartElement and OnTextBeforeEnd, which append to the last
 * round and its last group. An encoded group is first stored as a shell whose position is kept in
 * the pending pair; its text is later decoded, read by a nested CArml and put in that place.
 * Content that cannot be used sets badContent_ and stops the parse, so that Load returns false.
 * NextRound moves the index that FindGroup goes by.
 */
#include "game/world/arena/arml.h"

#include <cmath>
#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/stream.h"
#include "framework/io/xml_writer.h"
#include "game/app/compressed_text.h"
#include "game/resource/media.h"
#include "game/app/version.h"
#include "game/mission/lottery.h"
#include "game/item/itml_reader.h"
#include "game/player/xml_attributes.h"

namespace thv {

namespace {

std::string TrimSpace(const std::string& text)
{
    const char* const space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

} // namespace

std::uint8_t ParseArenaType(const std::string& text)
{
    if (text == "team")
        return 1;
    if (text == "duel")
        return 2;
    return 0;
}

// The parse runs inside the constructor, so its callbacks reach CArml's own overrides, not those
// of a derived class. The result of Load is dropped here; a caller that needs it calls Load
// itself.
CArml::CArml(const std::string& text) : CXmlReader(nullptr)
{
    if (!text.empty())
        Load(text);
}

// Loads nothing: the text is ignored, and the caller runs Load once nested_ is set.
CArml::CArml(const std::string&, bool nested) : CXmlReader(nullptr), nested_(nested) {}

CArml::~CArml()
{
    // The item reader first: a hand-over it still holds was taken from this reader's parse.
    itemReader_.release();
}

bool CArml::Load(const std::string& text)
{
    // Only the parse state is reset. Rounds already held stay, so a second load appends to them,
    // and the round index does not go back to 0.
    pendingRound_ = pendingGroup_ = -1;
    badContent_ = false;
    std::string file;
    const std::string* document = &text;
    if (bren::IsXmlText(text.data(), text.size())) {
        document = &text;
    } else if (text.size() > 5 && bren::HasSuffixNoCase(text, ".arml")) {
        // The bare suffix ".arml" has five characters and so does not count as a file name.
        if (!ReadResourceText(text, file)) {
            itemReader_.release();
            bren::WriteLog("Failed Read:" + text, std::string());
            return false;
        }
        document = &file;
    } else {
        // Neither a document nor a file name: nothing that could be an arena.
        itemReader_.release();
        bren::WriteLog("Failed Parse:" + text, std::string());
        return false;
    }
    int parsed = 0;
    try {
        parsed = Parse(document->data(), static_cast<int>(document->size()), true);
    } catch (...) {
        itemReader_.release();
        pendingRound_ = pendingGroup_ = -1;
        throw;
    }
    pendingRound_ = pendingGroup_ = -1;
    if (HasFailed()) {
        itemReader_.release();
        RethrowFailure();
    }
    // A stop (error 35) is no failure of its own; bad content that caused it is.
    if (badContent_ || (parsed == 0 && GetErrorCode() != 35)) {
        itemReader_.release();
        bren::WriteLog("Failed Parse:" + text, std::string());
        return false;
    }
    return true;
}

ArenaRound& CArml::GetEntry(std::int32_t i)
{
    if (rounds_.empty())
        rounds_.emplace_back();
    const std::int32_t at = i < 0 ? roundIndex_ : i;
    if (at < 0 || static_cast<std::size_t>(at) >= rounds_.size()) {
        // The shared empty round is cleared at each use, so whatever a caller put into it earlier
        // does not show up again.
        none_.clear();
        return none_;
    }
    return rounds_[static_cast<std::size_t>(at)];
}

void CArml::AddRound() { rounds_.emplace_back(); }

void CArml::AddRound(const CArenaGroup& group) { rounds_.push_back(ArenaRound{group}); }

// The index moves even when the answer is false: with two rounds it goes 0 to 1 (true), then 1 to
// 2 (false). Past the end FindGroup finds nothing and GetEntry(-1) gives the empty round.
bool CArml::NextRound(bool force)
{
    if (holdRounds_ && !force)
        return false;
    ++roundIndex_;
    return roundIndex_ < static_cast<std::int32_t>(rounds_.size());
}

bool CArml::IsLastRound() const
{
    // The size is made signed before 1 is taken off, to compare with the signed index. An index
    // already past the end does not count as the last round.
    return rounds_.empty() || roundIndex_ == static_cast<std::int32_t>(rounds_.size()) - 1;
}

CArenaGroup* CArml::FindGroup(std::int32_t id)
{
    if (roundIndex_ < 0 || static_cast<std::size_t>(roundIndex_) >= rounds_.size())
        return nullptr;
    for (CArenaGroup& group : rounds_[static_cast<std::size_t>(roundIndex_)])
        if (group.GetId() == id)
            return &group;
    return nullptr;
}

const std::string& CArml::GetMapName()
{
    if (mapName_.empty())
        mapName_ = "arena00.mpml";
    return mapName_;
}

std::int32_t CArml::OwnerChecksum() const
{
    std::int32_t sum = 0;
    for (const ArenaRound& round : rounds_)
        for (const CArenaGroup& group : round)
            for (const char c : group.GetOwner())
                sum += static_cast<std::int8_t>(c);
    return sum;
}

ItemRef CArml::DrawReward(std::uint32_t seed, float rate)
{
    // Written as a negated range test because comparisons with NaN are false, so NaN also falls
    // back to rate_. That is kNoRate itself when the document gave no rate.
    if (!(rate >= 0.0f && rate <= 1.0f))
        rate = rate_;
    if (rewardItem_)
        return rewardItem_;
    ItemRef out;
    if (rewardLottery_) {
        out = rewardLottery_->Draw(seed, rate);
        // The fallback item takes a number from the general generator and so advances it; the seed
        // has no part in it.
        if (!out)
            CreateItem(out, 1, bren::GetRandom().Next());
    }
    return out;
}

void CArml::SetFollowUp(const std::vector<std::string>& arguments)
{
    // A new list is made instead of changing the old one, so a holder of the earlier reference
    // keeps its arguments.
    followUp_ = bren::ref_object<std::vector<std::string>>(new std::vector<std::string>(arguments));
}

void CArml::OnStartElement(const char* name, const char** attributes)
{
    RunGuarded([&] { StartElement(name, attributes); }, true);
}

bool CArml::OnTextBeforeEnd(const char* name, const std::string& text)
{
    RunGuarded([&] { ElementText(name, text); }, true);
    // The end of a group, even one nested in an encoded group, drops the pending position, so
    // later text is not decoded as content.
    if (std::strcmp(name, "group") == 0)
        pendingRound_ = pendingGroup_ = -1;
    return true;
}

void CArml::StartElement(const char* name, const char** attributes)
{
    if (std::strcmp(name, "arml") == 0)
        ReadArml(attributes);
    else if (std::strcmp(name, "round") == 0)
        ReadRound();
    else if (std::strcmp(name, "group") == 0)
        ReadGroup(attributes);
    else if (std::strcmp(name, "item") == 0)
        ReadItem(attributes);
    else if (std::strcmp(name, "reward") == 0)
        ReadReward(attributes);
}

void CArml::ElementText(const char* name, const std::string& text)
{
    if (pendingRound_ >= 0 && std::strcmp(name, "group") == 0) {
        ReadEncodedContent(text);
    } else if (std::strcmp(name, "comment") == 0) {
        // A comment before any group has no group to belong to.
        if (CArenaGroup* group = LastGroup())
            group->SetComment(text);
    }
}

void CArml::ReadArml(const char** attributes)
{
    // Defaults come first, so values of an earlier load do not linger. The type is not read from
    // the document: a type set before loading goes back to 1. A time of -1 makes GetTimeLimit
    // answer kDefaultTime.
    type_ = 1;
    rank_ = -1;
    time_ = -1;
    GetAttributeInt(*this, attributes, "rank", rank_);
    GetAttributeInt(*this, attributes, "time", time_);
}

void CArml::ReadRound() { rounds_.emplace_back(); }

void CArml::ReadGroup(const char** attributes)
{
    // Cleared before anything can throw, so a group that fails to read leaves no pending position
    // behind.
    pendingRound_ = pendingGroup_ = -1;
    bool encoded = false;
    GetAttributeBoolDefault(*this, attributes, "encoded", encoded, false);
    std::string version;
    GetAttributeStringDefault(*this, attributes, "version", version, GetVersionString());
    std::uint8_t lv = CArenaGroup::kNoLevel;
    GetAttributeByte(*this, attributes, "lv", lv);
    std::int32_t date = 0, win = 0, los = 0, key = -1;
    GetAttributeInt(*this, attributes, "date", date);
    GetAttributeInt(*this, attributes, "win", win);
    GetAttributeInt(*this, attributes, "los", los);
    GetAttributeInt(*this, attributes, "key", key);
    std::string pass;
    GetAttributeString(*this, attributes, "pass", pass);

    // A group outside any round gets a round of its own to stand in.
    if (rounds_.empty())
        rounds_.emplace_back();
    ArenaRound& round = rounds_.back();
    // A plain group needs its id and owner and keeps only these and the version; date, win, los,
    // key, pass and lv are left at their defaults.
    if (!encoded) {
        std::int32_t id = 0;
        if (!GetAttributeInt(*this, attributes, "id", id))
            ThrowAttributeNotFound(*this, "id");
        const std::string owner = RequireAttribute(*this, attributes, "owner");
        round.emplace_back(id, owner, version, std::string(), 0, 0, 0, -1, std::string(), CArenaGroup::kNoLevel);
        return;
    }
    // Content from other players is read one level deep only.
    if (nested_)
        throw bren::Common::CException(
            bren::FormatString("Invalid:group(%d)", static_cast<int>(GetCurrentLineNumber())));
    // The shell has id -1 and no owner until its content arrives; the attributes read here survive
    // that replacement.
    round.emplace_back(-1, std::string(), version, std::string(), date, win, los, key, pass, lv);
    pendingRound_ = static_cast<std::int32_t>(rounds_.size()) - 1;
    pendingGroup_ = static_cast<std::int32_t>(round.size()) - 1;
}

void CArml::ReadItem(const char** attributes)
{
    // One item reader serves all items of the document and is made at the first one.
    if (itemReader_.empty())
        itemReader_.reset(new CItmlReader());
    bool reward = false;
    GetAttributeBoolDefault(*this, attributes, "reward", reward, false);
    ItemRef* target = nullptr;
    if (reward)
        target = &rewardItem_;
    else if (CArenaGroup* group = LastGroup())
        target = &group->AddItem(ItemRef());
    // An item without a group is still read, so that its children do not reach this reader.
    itemReader_->BeginItem(*this, attributes);
    if (target != nullptr)
        *target = itemReader_->GetItem();
}

void CArml::ReadReward(const char** attributes)
{
    std::string source;
    if (GetAttributeString(*this, attributes, "src", source))
        rewardLottery_ = bren::ref_object<CLotteryTable>(new CLotteryTable(source));
    std::string rate;
    float value = 0.0f;
    // A missing or unreadable rate gives kNoRate, not 0, which would be a valid rate.
    rate_ = GetAttributeString(*this, attributes, "rate", rate) && bren::ParseFloat(rate.c_str(), value) ? value : kNoRate;
}

CArenaGroup* CArml::LastGroup()
{
    // Only the last round is looked at: right after a new round opens there is no last group, even
    // if earlier rounds have some.
    if (rounds_.empty() || rounds_.back().empty())
        return nullptr;
    return &rounds_.back().back();
}

void CArml::RefuseContent()
{
    // Set before the stop, because Load does not take error 35 alone as a failure; this flag is
    // what makes it return false.
    badContent_ = true;
    if (!StopParser())
        throw bren::Common::CException("Failed StopParser");
}

void CArml::ReadEncodedContent(const std::string& text)
{
    try {
        std::string decoded;
        if (!DecodeCompressedTextLimited(TrimSpace(text), decoded))
            throw bren::Common::CException(
                bren::FormatString("Invalid:group(%d)", static_cast<int>(GetCurrentLineNumber())));
        // XML allows a single root element, so the decoded fragment is wrapped in one, which the
        // inner reader takes as an ordinary definition.
        const std::string body = "<arml>" + decoded + "</arml>";
        bren::CMemoryStream document(static_cast<DWORD>(body.size() + 64), GENERIC_READ | GENERIC_WRITE,
                                     bren::GROWTH_DOUBLE);
        if (!bren::WriteXmlDocument(body.data(), body.size(), document) || document.GetSize() == 0) {
            RefuseContent();
            return;
        }
        CArml inner(std::string(), true);
        const std::string innerText(reinterpret_cast<const char*>(document.GetBuffer().get(0)), document.GetSize());
        if (!inner.Load(innerText)) {
            RefuseContent();
            return;
        }
        CArenaGroup& pending =
            rounds_[static_cast<std::size_t>(pendingRound_)][static_cast<std::size_t>(pendingGroup_)];
        // Only the first group of the first round is taken; anything further is dropped. Content
        // without a group leaves the shell as it was.
        if (!inner.rounds_.empty() && !inner.rounds_[0].empty()) {
            // The content gives id, owner, items and comment; the outer element the rest.
            CArenaGroup outer = pending;
            // This overwrites the whole shell, which is why its fields were copied beforehand. A
            // version or level given inside the content loses to the outer element's.
            pending = inner.rounds_[0][0];
            pending.version_ = outer.version_;
            pending.date_ = outer.date_;
            pending.win_ = outer.win_;
            pending.los_ = outer.los_;
            pending.key_ = outer.key_;
            pending.pass_ = outer.pass_;
            pending.lv_ = outer.lv_;
        }
    } catch (...) {
        // Content comes from other players: the log, never a box in their face.
        bren::LogCaughtException();
        // The exception ends here, and the failure reaches the caller as a false result from Load.
        RefuseContent();
    }
    pendingRound_ = pendingGroup_ = -1;
}

} // namespace thv
