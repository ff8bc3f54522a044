#pragma once
// One mission score record: the mission's key, the rank and score lines its script reported, the
// heroes who played, the rewards obtained for the mission so far and what the online rankings
// need. Its forms: the save file's and online replies' "score" element, and the upload text.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_writer.h"

namespace bren {
class CXmlReader;
}

namespace thv {

class CItem;

struct CScoreDetail {
    std::string label;
    std::int32_t points = 0;

    bool operator==(const CScoreDetail& other) const { return label == other.label && points == other.points; }
};

std::int32_t SumDetailPoints(const std::vector<CScoreDetail>& details);

class CScoreRecord {
public:
    static constexpr std::int32_t kMaxCount = 9999;
    // What the encoded score lines can hold: a count byte and labels of a length byte that
    // counts the terminating zero.
    static constexpr std::size_t kMaxDetails = 255;
    static constexpr std::size_t kMaxLabelBytes = 254;

    // An empty record, to be read.
    CScoreRecord() = default;
    // A new record of the running program's version, seeded from the millisecond clock. Beyond
    // 255 details the rest is dropped, and longer labels are cut at a character boundary, so
    // the encoded lines always decode.
    CScoreRecord(const std::string& key, const std::vector<std::int32_t>& heroes, const std::string& rank,
                 const std::vector<CScoreDetail>& details);

    // A "score" element of the save file or an online reply; without "key", a readable "total",
    // "rank", "detail" or a non-empty "hero" the record ends empty.
    void Read(bren::CXmlReader& reader, const char** attributes);
    // The save file's element.
    bren::XmlNodeRef ToXml() const;
    // The text sent with an upload; the service puts its own date in place of "_DATE_".
    std::string ToUploadXml(const std::string& playerName) const;

    bool IsEmpty() const { return key_.empty(); }
    // Empties key, rank, detail text, heroes and details; the total becomes -1.
    void Clear();

    std::int32_t GetTotal() const { return total_; }
    std::int32_t GetSeed() const { return seed_; }
    const std::string& GetKey() const { return key_; }
    const std::string& GetRank() const { return rank_; }
    const std::vector<std::int32_t>& GetHeroes() const { return heroes_; }
    std::pair<std::int32_t, std::int32_t> GetVersion() const { return version_; }
    std::int32_t GetDate() const { return date_; }
    const std::string& GetName() const { return name_; }
    bool IsUploaded() const { return uploaded_; }
    void SetUploaded(bool uploaded) { uploaded_ = uploaded; }
    std::int32_t GetCount() const { return count_; }
    // Kept within 0 to 9999.
    void SetCount(std::int32_t count);

    // Decoded from the detail text when the list is empty; the total becomes their sum (0 for a
    // text that does not decode).
    const std::vector<CScoreDetail>& GetDetails() const;
    // Encoded from the details when the text is empty.
    const std::string& GetDetailText() const;

    const std::vector<std::uint32_t>& GetRewards() const { return rewards_; }
    // Lists the item's base id once; never money.
    bool AddReward(const bren::ref_object<CItem>& item);
    // The older record's rewards and count.
    void InheritFrom(const CScoreRecord& older);
    // Same version: this total is at least the other's; another version: the fallback.
    bool IsAtLeast(const CScoreRecord& other, bool fallback) const;

private:
    std::int32_t seed_ = -1;
    std::string key_;
    std::string rank_;
    std::vector<std::int32_t> heroes_;
    mutable std::int32_t total_ = -1;
    mutable std::vector<CScoreDetail> details_;
    mutable std::string detailText_;
    std::vector<std::uint32_t> rewards_;
    std::pair<std::int32_t, std::int32_t> version_{-1, -1};
    std::int32_t date_ = 0;
    std::string name_;
    bool uploaded_ = false;
    std::int32_t count_ = 0;
};

// The score lines in their stored byte form, and back; false (out empty) for bytes that do not
// read.
std::string EncodeScoreDetails(const std::vector<CScoreDetail>& details);
bool DecodeScoreDetails(const std::string& text, std::vector<CScoreDetail>& out);

} // namespace thv
