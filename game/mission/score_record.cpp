/*
 * Builds, reads and writes mission score records. A record holds its score lines as a list, as
 * encoded text or as both, and converts between them only on demand: a new record starts with the
 * list, one read from XML with the text. The const getters do this conversion and store its result
 * in mutable members, so even reading one record from several threads needs a lock. The total is
 * the sum of the lines, except that a record read from XML keeps the total of its attribute until
 * the lines are decoded.
 */
#include "game/mission/score_record.h"

#include <sstream>

#include "framework/core/text.h"
#include "framework/io/base64.h"
#include "framework/io/stream.h"
#include "framework/io/xml_reader.h"
#include "game/app/compressed_text.h"
#include "game/app/version.h"
#include "game/data/enumerations.h"
#include "game/player/player_records.h"
#include "platform/win32/clock.h"

namespace thv {

namespace {

// The largest byte form of the score lines: a count byte and 255 lines of the longest label.
constexpr std::uint32_t kMaxDetailBytes = 1 + CScoreRecord::kMaxDetails * (1 + CScoreRecord::kMaxLabelBytes + 1 + 4);

// Works in whole characters so that a multi-byte one is never split: with 253 bytes taken, a
// two-byte character would make 255, so the label ends at 253.
std::string CutLabel(const std::string& label)
{
    if (label.size() <= CScoreRecord::kMaxLabelBytes)
        return label;
    std::string cut;
    for (const std::string& c : bren::SplitChars(label)) {
        if (cut.size() + c.size() > CScoreRecord::kMaxLabelBytes)
            break;
        cut += c;
    }
    return cut;
}

// Heroes 3 and 7 give "3,7". No heroes give an empty text, which Read does not accept.
std::string JoinHeroes(const std::vector<std::int32_t>& heroes)
{
    std::string text;
    for (std::size_t i = 0; i < heroes.size(); ++i)
        text += (i == 0 ? "" : ",") + bren::FormatString("%d", heroes[i]);
    return text;
}

} // namespace

std::int32_t SumDetailPoints(const std::vector<CScoreDetail>& details)
{
    // The sum is unsigned because signed overflow is undefined: 2147483647 plus 1 comes out as
    // -2147483648.
    std::uint32_t sum = 0; // wraps like the 32-bit total it is stored in
    for (const CScoreDetail& detail : details)
        sum += static_cast<std::uint32_t>(detail.points);
    return static_cast<std::int32_t>(sum);
}

std::string EncodeScoreDetails(const std::vector<CScoreDetail>& details)
{
    bren::CMemoryStream stream(64, bren::STREAM_GENERIC_READ | bren::STREAM_GENERIC_WRITE, bren::GROWTH_DOUBLE);
    // The cap keeps the count within its single byte. An empty list still writes that byte, as 0,
    // so it decodes as a valid list without lines.
    const std::size_t count = std::min(details.size(), CScoreRecord::kMaxDetails);
    stream.WriteU8(static_cast<BYTE>(count));
    for (std::size_t i = 0; i < count; ++i) {
        stream.WriteString8(CutLabel(details[i].label).c_str(), 255);
        stream.WriteU32(static_cast<DWORD>(details[i].points));
    }
    return EncodeCompressedText(stream.GetBuffer().get(0), static_cast<std::int32_t>(stream.GetSize()), -1);
}

bool DecodeScoreDetails(const std::string& text, std::vector<CScoreDetail>& out)
{
    out.clear();
    std::string bytes;
    // The limit is 1 + 255 * 260 = 66301 bytes, which bounds the memory that a text from a file or
    // a reply can take when unpacked.
    if (!DecodeCompressedTextLimited(text, bytes, kMaxDetailBytes) || bytes.empty())
        return false;
    bren::CMemoryStream stream(bytes.data(), static_cast<DWORD>(bytes.size()), bren::STREAM_GENERIC_READ,
                               bren::GROWTH_FIXED);
    BYTE count = 0;
    if (!stream.ReadU8(count))
        return false;
    // Lines are read into a local list and moved out only when the last one succeeded, so a text
    // that breaks off midway leaves the result empty.
    std::vector<CScoreDetail> details(count);
    for (CScoreDetail& detail : details) {
        DWORD points = 0;
        if (!stream.ReadString8(detail.label, 255) || !stream.ReadU32(points))
            return false;
        detail.points = static_cast<std::int32_t>(points);
    }
    out = std::move(details);
    return true;
}

CScoreRecord::CScoreRecord(const std::string& key, const std::vector<std::int32_t>& heroes, const std::string& rank,
                           const std::vector<CScoreDetail>& details)
    : seed_(static_cast<std::int32_t>(timeGetTime())), key_(key), rank_(rank), heroes_(heroes),
      version_{GetVersionMajor(), GetVersionMinor()}
{
    const std::size_t count = std::min(details.size(), kMaxDetails);
    details_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        details_.push_back(CScoreDetail{CutLabel(details[i].label), details[i].points});
    // Summed over the kept lines, so dropped ones do not count and the total matches what
    // GetDetails would compute after a reload.
    total_ = SumDetailPoints(details_);
}

// Starts from a fresh record because heroes and rewards are appended below; reading into a used
// record would otherwise mix the two. The detail text is stored as it is and not decoded here.
void CScoreRecord::Read(bren::CXmlReader& reader, const char** attributes)
{
    *this = CScoreRecord();
    total_ = 0;
    std::string total;
    if (!reader.GetAttribute(attributes, "key", key_) || !reader.GetAttribute(attributes, "total", total) ||
        !bren::ParseInt(total.c_str(), total_) || !reader.GetAttribute(attributes, "rank", rank_) ||
        !reader.GetAttribute(attributes, "detail", detailText_)) {
        Clear();
        return;
    }
    std::string text;
    if (reader.GetAttribute(attributes, "date", text) && !bren::ParseInt(text.c_str(), date_))
        date_ = 0;
    if (reader.GetAttribute(attributes, "name", text))
        name_ = bren::Base64DecodeToString(text.data(), static_cast<std::uint32_t>(text.size()));
    if (reader.GetAttribute(attributes, "uploaded", text))
        uploaded_ = bren::ParseBool(text.c_str());
    // Without a version the pair stays at -1, -1, so IsAtLeast gives its fallback against a record
    // of any real version.
    if (reader.GetAttribute(attributes, "ver", text) && !text.empty())
        version_ = ParseVersion(text);
    if (reader.GetAttribute(attributes, "rewards", text))
        for (const std::string& token : bren::Tokenize(text, ":", "'\""))
            if (std::uint32_t id = 0; bren::ParseUInt(token.c_str(), id))
                rewards_.push_back(id);
    // The play count is read back too, so that a load and a later save keep it.
    if (std::int32_t count = 0; reader.GetAttribute(attributes, "count", text) && bren::ParseInt(text.c_str(), count))
        SetCount(count);
    // The optional fields are already set at this point and Clear leaves them alone; the emptied
    // key is what makes IsEmpty true.
    if (!reader.GetAttribute(attributes, "hero", text) || text.empty()) {
        Clear();
        return;
    }
    for (const std::string& token : bren::Tokenize(text, ",", "'\""))
        if (const std::int32_t hero = ParseHeroRef(token); hero != kNoHeroRef && hero != -1)
            heroes_.push_back(hero);
}

bren::XmlNodeRef CScoreRecord::ToXml() const
{
    bren::XmlNodeRef element(new bren::CXmlElement("score"));
    element->AddAttribute("key", key_);
    element->AddAttribute("total", bren::FormatString("%d", total_));
    element->AddAttribute("ver", FormatVersion(version_.first, version_.second));
    element->AddAttribute("rank", rank_);
    element->AddAttribute("hero", JoinHeroes(heroes_));
    element->AddAttribute("detail", GetDetailText());
    element->AddAttribute("count", bren::FormatString("%d", count_));
    // Written only when set, as are the rewards: Read starts from a fresh record, where a missing
    // attribute means false or none.
    if (uploaded_)
        element->AddAttribute("uploaded", "true");
    if (!rewards_.empty())
        element->AddAttribute("rewards", JoinNumbers(rewards_, ":"));
    return element;
}

// Carries the given player name instead of the stored one, and leaves out the play count, the
// rewards and the uploaded mark.
std::string CScoreRecord::ToUploadXml(const std::string& playerName) const
{
    bren::CXmlElement element("score");
    element.AddAttribute("name", bren::Base64EncodeToString(playerName.data(),
                                                            static_cast<std::uint32_t>(playerName.size()), 76));
    element.AddAttribute("key", key_);
    element.AddAttribute("total", bren::FormatString("%d", total_));
    element.AddAttribute("date", "_DATE_");
    element.AddAttribute("ver", FormatVersion(version_.first, version_.second));
    element.AddAttribute("rank", rank_);
    element.AddAttribute("hero", JoinHeroes(heroes_));
    element.AddAttribute("detail", GetDetailText());
    std::ostringstream out;
    element.Write(out, "");
    return out.str();
}

void CScoreRecord::Clear()
{
    key_.clear();
    rank_.clear();
    detailText_.clear();
    heroes_.clear();
    details_.clear();
    total_ = -1;
}

void CScoreRecord::SetCount(std::int32_t count) { count_ = count < 0 ? 0 : count > kMaxCount ? kMaxCount : count; }

const std::vector<CScoreDetail>& CScoreRecord::GetDetails() const
{
    // A text that fails to decode, or that holds no lines, leaves the list empty, so the next call
    // decodes it again.
    if (details_.empty() && !detailText_.empty()) {
        DecodeScoreDetails(detailText_, details_);
        total_ = SumDetailPoints(details_);
    }
    return details_;
}

const std::string& CScoreRecord::GetDetailText() const
{
    // For a record that was read, this is the text it came with, so saving it again passes the
    // lines on unchanged.
    if (detailText_.empty())
        detailText_ = EncodeScoreDetails(details_);
    return detailText_;
}

bool CScoreRecord::AddReward(const bren::ref_object<CItem>& item) { return AddObtainedReward(item, rewards_); }

void CScoreRecord::InheritFrom(const CScoreRecord& older)
{
    // Replaces the list and does not merge it, so call this before AddReward or the rewards added
    // to this record are lost.
    rewards_ = older.rewards_;
    SetCount(older.count_);
}

bool CScoreRecord::IsAtLeast(const CScoreRecord& other, bool fallback) const
{
    // Totals are compared only within one version, and a tie counts as at least: 500 against 500
    // is true.
    return version_ == other.version_ ? total_ >= other.total_ : fallback;
}

} // namespace thv
