#pragma once
// One group (team) of an arena round, its plain and encoded exchange forms and the entry check
// against a level cap; the date text of arena and other lists; the comma-separated item handle
// lists by which scripts pass a group's fighters around.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "framework/io/xml_writer.h"
#include "game/item/item.h"

namespace thv {

using ArenaItems = std::vector<ItemRef>;

// A value: copies copy the texts and share the items.
class CArenaGroup {
public:
    static constexpr std::uint8_t kNoLevel = 255;

    CArenaGroup(std::int32_t id, const std::string& owner, const std::string& version, const std::string& comment,
                std::int32_t date, std::int32_t win, std::int32_t los, std::int32_t key, const std::string& pass,
                std::uint8_t lv);

    // Appends a copy of the reference (sharing the item); answers the new element.
    ItemRef& AddItem(const ItemRef& item);
    const std::string& GetComment() const { return comment_; }
    void SetComment(const std::string& comment) { comment_ = comment; }
    std::string GetDateText() const;
    // The plain "group" element: id, owner, the items, the comment.
    bren::XmlNodeRef ToXml() const;
    // The encoded export text; empty when the plain group does not write.
    std::string Export() const;
    // 0 when every mob core passes the entry check for the cap, else the first failure: -1 a
    // core newer than the cap, -2 its IP outside 10..20, -3 an attribute outside -10..10, -4
    // HP and status above 20 together.
    std::int32_t Validate(std::uint8_t cap) const;
    // Every stat item's rank entry takes the value.
    void SetItemsValue(std::int32_t value);

    std::int32_t GetId() const { return id_; }
    void SetId(std::int32_t id) { id_ = id; }
    const std::string& GetOwner() const { return owner_; }
    // An empty version reads as the running program's.
    const std::string& GetVersion() const;
    std::int32_t GetDate() const { return date_; }
    std::int32_t GetWin() const { return win_; }
    std::int32_t GetLos() const { return los_; }
    std::int32_t GetKey() const { return key_; }
    const std::string& GetPass() const { return pass_; }
    std::uint8_t GetLevel() const { return lv_; }
    void SetLevel(std::uint8_t lv) { lv_ = lv; }
    const ArenaItems& GetItems() const { return items_; }
    ArenaItems& GetItems() { return items_; }

private:
    friend class CArml; // the encoded group's content and outer element meet there

    std::string version_;
    std::int32_t id_;
    std::string owner_;
    ArenaItems items_;
    std::string comment_;
    std::int32_t date_;
    std::int32_t win_;
    std::int32_t los_;
    std::int32_t key_;
    std::string pass_;
    std::uint8_t lv_;
};

using ArenaRound = std::vector<CArenaGroup>;

// "%04d/%02d/%02d(%s) %02d:%02d" of the local time with the weekday "Sun" to "Sat";
// "----/--/--(---) --:--" for a time the C library cannot break down.
std::string FormatDateTime(std::time_t time);

// The items a comma-separated text of handles names, one per token (quotes honoured, empty
// tokens dropped); a token that names no registered item gives an empty reference.
ArenaItems ParseHandleList(const std::string& text);
// Registers every reference and joins the handle texts with the separator.
std::string JoinHandleList(const ArenaItems& items, const std::string& separator);
inline std::string FormatHandleList(const ArenaItems& items) { return JoinHandleList(items, ","); }

} // namespace thv
