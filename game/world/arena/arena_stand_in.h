#pragma once
// Stand-in: the arena definition documents and group exchange (issue 89) replace CArml,
// CArenaGroup, EncodeArenaGroup and ParseHandleList, and the arena scene with its headless
// battle (issue 90) replaces CArenaScene. Until then a definition is made empty or taken from
// the definitions tests put in place of arena files, and a simulation answers an empty text.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_writer.h"
#include "game/item/item.h"

namespace thv {

// One side's fighters in a round: id 1 is the player's side, -2 the other.
class CArenaGroup {
public:
    static constexpr std::uint8_t kNoLevel = 255;

    CArenaGroup(std::int32_t id, const std::string& owner, const std::string& version, const std::string& comment,
                std::int32_t win, std::int32_t los, std::int32_t key, std::int32_t pass, const std::string& date,
                std::uint8_t level);

    void AddItem(const ItemRef& item) { items_.push_back(item); }
    // The plain "group" element: id, owner, the items, the comment.
    bren::XmlNodeRef ToXml() const;
    // The encoded export text; empty when the plain group does not write.
    std::string Export() const;

    std::int32_t GetId() const { return id_; }
    const std::string& GetOwner() const { return owner_; }
    const std::string& GetComment() const { return comment_; }
    void SetComment(const std::string& comment) { comment_ = comment; }
    std::uint8_t GetLevel() const { return level_; }
    void SetLevel(std::uint8_t level) { level_ = level; }
    const std::vector<ItemRef>& GetItems() const { return items_; }

private:
    std::int32_t id_;
    std::string owner_;
    std::string version_;
    std::string comment_;
    std::int32_t win_, los_, key_, pass_;
    std::string date_;
    std::uint8_t level_;
    std::vector<ItemRef> items_;
};

using ArenaGroupRef = bren::ref_object<CArenaGroup>;
using ArenaRound = std::vector<ArenaGroupRef>;

class CArml {
public:
    // An empty name gives an empty team definition; another name loads that arena file
    // ("Failed Load:" + name logged, and an empty definition, when it cannot).
    explicit CArml(const std::string& file);

    // The round's group list (negative: the current round); a first round is added when there
    // is none.
    ArenaRound& GetEntry(std::int32_t round);
    std::vector<ArenaRound>& GetRounds() { return rounds_; }
    // Appends a round holding the group.
    void AddRound(const ArenaGroupRef& group) { rounds_.push_back(ArenaRound{group}); }

    std::uint8_t battleKind = 1; // 1 team, 2 duel, 0 other
    std::uint8_t joinFlag = 0;

private:
    std::vector<ArenaRound> rounds_;
    std::int32_t currentRound_ = 0;
};

using ArmlRef = bren::ref_object<CArml>;

// The items a comma-separated text of handles names, one per token (quotes honoured); a token
// that names no registered item gives an empty reference.
std::vector<ItemRef> ParseHandleList(const std::string& text);

std::string EncodeArenaGroup(const CArenaGroup& group);

class CArenaScene {
public:
    // The result text of the definition's battle run without display.
    std::string Simulate(CArml& definition);
};

namespace detail {
// Tests: the definition an arena file of that name holds (copied at each load); empty clears.
void PutArenaFileForTests(const std::string& name, const CArml* definition);
} // namespace detail

} // namespace thv
