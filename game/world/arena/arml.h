#pragma once
// Arena definitions ("arml"): a team battle or duel with its rank, round time, rounds of groups,
// reward, map and follow-up. Read from an ".arml" file of the mount list or from XML text (replies
// of the online service, texts scripts build); encoded groups carry their content compressed.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "game/world/arena/arena_group.h"

namespace thv {

class CItmlReader;
class CLotteryTable;

class CArml : public bren::CXmlReader {
public:
    static constexpr std::int32_t kDefaultTime = 1800; // 60 seconds of frames
    static constexpr float kNoRate = std::numeric_limits<float>::max();

    // Loads a non-empty text; a failed load leaves what was read (see Load).
    explicit CArml(const std::string& text = std::string());
    ~CArml() override;

    // XML text ("<?xml" within its first four bytes) or an ".arml" file name (any case;
    // "NotFound:" thrown when missing). False, with "Failed Read:" or "Failed Parse:" and the text
    // logged, when it cannot be read or parsed, and for any other text. A plain group without
    // "id" or "owner" throws "NotFound:%s(%d)".
    bool Load(const std::string& text);

    // Round i, or the current round for a negative i; a first round is made when there is none.
    // An index past the rounds gives an empty round.
    ArenaRound& GetEntry(std::int32_t i);
    // A new round, holding a copy of the group when one is given.
    void AddRound();
    void AddRound(const CArenaGroup& group);
    // Advances the round unless hold rounds is set and the advance is not forced; true while
    // rounds remain.
    bool NextRound(bool force);
    bool IsLastRound() const;
    // The first group of the current round with the id, or null.
    CArenaGroup* FindGroup(std::int32_t id);
    std::int32_t GetTimeLimit() const { return time_ < 0 ? kDefaultTime : time_; }
    // "arena00.mpml" when none was set, and kept.
    const std::string& GetMapName();
    void SetMapName(const std::string& name) { mapName_ = name; }
    // The owners' bytes of every group, each as a signed 8-bit value, summed.
    std::int32_t OwnerChecksum() const;
    // The fixed reward, else a draw of the lottery (item 1 when it draws nothing), else empty.
    // A rate outside 0..1 (or not a number) becomes the document's.
    ItemRef DrawReward(std::uint32_t seed, float rate);
    void SetFollowUp(const std::vector<std::string>& arguments);
    const bren::ref_object<std::vector<std::string>>& GetFollowUp() const { return followUp_; }

    std::uint8_t GetType() const { return type_; }
    void SetType(std::uint8_t type) { type_ = type; }
    std::int32_t GetRank() const { return rank_; }
    std::int32_t GetRoundIndex() const { return roundIndex_; }
    bool GetHoldRounds() const { return holdRounds_; }
    void SetHoldRounds(bool hold) { holdRounds_ = hold; }
    float GetRate() const { return rate_; }
    const ItemRef& GetRewardItem() const { return rewardItem_; }
    const bren::ref_object<CLotteryTable>& GetRewardLottery() const { return rewardLottery_; }
    std::vector<ArenaRound>& GetRounds() { return rounds_; }
    const std::vector<ArenaRound>& GetRounds() const { return rounds_; }

    void OnStartElement(const char* name, const char** attributes) override;
    bool OnTextBeforeEnd(const char* name, const std::string& text) override;

private:
    // Encoded content is read by a document that decodes no content of its own.
    CArml(const std::string& text, bool nested);
    void Init();

    void StartElement(const char* name, const char** attributes);
    void ElementText(const char* name, const std::string& text);
    void ReadArml(const char** attributes);
    void ReadRound();
    void ReadGroup(const char** attributes);
    void ReadItem(const char** attributes);
    void ReadReward(const char** attributes);
    void ReadEncodedContent(const std::string& text);
    // The last group of the last round, or null.
    CArenaGroup* LastGroup();
    // Bad encoded content: logged, and the running parse stopped so that the load fails.
    void RefuseContent();

    std::int32_t roundIndex_ = 0;
    std::uint8_t type_ = 1;
    std::int32_t rank_ = -1;
    std::int32_t time_ = -1;
    bool holdRounds_ = false;
    std::string mapName_;
    std::vector<ArenaRound> rounds_;
    ItemRef rewardItem_;
    bren::ref_object<CLotteryTable> rewardLottery_;
    float rate_ = kNoRate;
    bren::ref_object<std::vector<std::string>> followUp_;
    bren::ref_object<CItmlReader> itemReader_;
    // The encoded group whose content is still to come, as (round, group); -1 for none. An index,
    // not a pointer: groups nested inside it would move it.
    std::int32_t pendingRound_ = -1;
    std::int32_t pendingGroup_ = -1;
    bool nested_ = false;
    bool badContent_ = false;
    ArenaRound none_;
};

using ArmlRef = bren::ref_object<CArml>;

// 1 "team", 2 "duel", 0 anything else (exact bytes).
std::uint8_t ParseArenaType(const std::string& text);

} // namespace thv
