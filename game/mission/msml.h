#pragma once
// Mission definitions: the names of mission files, the mission summary the mission select lists
// and the character select starts from, the rewards a cleared mission's score record picks, and
// the list of every reward a mission names.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "framework/io/xml_reader.h"
#include "framework/script/script_chunk.h"

namespace thv {

class CItem;
class CPlayer;
class CPlayerBase;
class CScoreRecord;

// The start level of a mission that sets none.
extern const std::uint8_t NoStartLevel;

// "ms%03d" in the mission mode (game mode 3), "mm%03d" in every other mode.
std::string MissionName(std::uint8_t gameMode, std::int32_t number);
std::string MissionName(const CPlayerBase& player, std::int32_t number);
// The name with ".msml".
std::string MissionFileName(std::uint8_t gameMode, std::int32_t number);
std::string MissionFileName(const CPlayerBase& player, std::int32_t number);

// A text of the string table used as a format: only "%s", "%d", "%u" and "%i" conversions (with
// flags and a width or precision of up to three digits) take the next argument, in order;
// anything else is copied as it stands, so no data can make the formatting read a wrong type.
struct FormatArgument {
    FormatArgument(const std::string& text) : text(text) {}
    FormatArgument(const char* text) : text(text) {}
    FormatArgument(std::int32_t number) : number(number), isNumber(true) {}
    std::string text;
    std::int32_t number = 0;
    bool isNumber = false;
};
std::string FormatDataText(const std::string& format, const std::vector<FormatArgument>& arguments);

// The summary of one mission file.
class CMsmlHeader : public bren::CXmlReader {
public:
    // Reads the whole stream. A missing "name" or "sortid" on "msml", or "id" on "herofilter",
    // throws "NotFound:<attribute>(<line>)"; a stream that does not read or a document that does
    // not parse logs "Failed Load:<file>" and leaves the mission unavailable.
    CMsmlHeader(const bren::StreamRef& stream, const std::string& fileName, std::int32_t number);
    ~CMsmlHeader() override;

    // False after a failed load; otherwise the precondition's answer (true when it is empty).
    bool IsAvailable(CPlayer& player);
    bool IsHeroAllowed(std::int32_t heroId) const;
    // In frames of a thirtieth of a second.
    std::int32_t GetTimeLimitFrames() const { return sec_ * 30 + min_ * 1800; }
    std::uint8_t GetStartLevel() const { return startLevel_; }
    bool IsItemAllowed() const { return item_; }
    bool IsEquipAllowed() const { return equip_; }
    bool IsPartnerAllowed() const { return partner_; }
    // The description of the mission list: "_mis_info" filled with the best score, the time,
    // the rules and the start level, then the information text.
    std::string FormatInfo(const CPlayerBase& player) const;

    std::int32_t GetNumber() const { return number_; }
    std::int32_t GetSortId() const { return sortId_; }
    const std::string& GetName() const { return name_; }
    std::int32_t GetMinutes() const { return min_; }
    std::int32_t GetSeconds() const { return sec_; }
    const std::string& GetInformation() const { return information_; }
    bren::CScriptChunk& GetPrecondition() { return precondition_; }
    bren::CScriptChunk& GetStartScript() { return start_; }
    bren::CScriptChunk& GetEndScript() { return end_; }
    bool HasOwnHero() const { return ownHero_; }
    const std::vector<std::int32_t>& GetAllowedHeroes() const { return allowed_; }
    const std::vector<std::int32_t>& GetExcludedHeroes() const { return excluded_; }

    void OnStartElement(const char* name, const char** attributes) override;
    bool OnTextBeforeEnd(const char* name, const std::string& text) override;

private:
    void StartElement(const char* name, const char** attributes);

    std::int32_t number_;
    std::int32_t sortId_ = -1;
    std::string name_;
    std::int32_t min_ = 0;
    std::int32_t sec_ = 0;
    std::uint8_t startLevel_;
    bool item_ = true;
    bool equip_ = true;
    bool partner_ = true;
    bren::CScriptChunk precondition_;
    bren::CScriptChunk start_;
    bren::CScriptChunk end_;
    std::string information_;
    std::vector<std::int32_t> allowed_;
    std::vector<std::int32_t> excluded_;
    bool ownHero_ = false;
};

// The mission select's list: every available mission of the numbers 0 to 999 of the player's
// game mode, ordered by sortid (equal sortids in number order). A file whose summary throws is
// reported and left out.
std::vector<bren::ref_object<CMsmlHeader>> ListMissions(CPlayer& player);

// Picks the rewards of a score record from the mission file named by the record's key.
class CMsml : public bren::CXmlReader {
public:
    CMsml();
    ~CMsml() override;

    // The item of the first "reward" of the record's rank: money, or a lottery draw seeded by
    // the record (missed draws fall back to money near the amount, or item 1); money 100 when no
    // reward applies. A missing file throws "NotFound:<file>".
    bren::ref_object<CItem> Load(const CScoreRecord& record);
    // (start level + 5)^3 x time limit in seconds / 600; 1 without time limit or start level.
    std::int32_t GetMoneyReward(const CScoreRecord& record);

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;

private:
    void Read(const CScoreRecord& record, bool pickItems);
    void StartElement(const char* name, const char** attributes);
    void PickReward(const char** attributes);

    std::string rank_;
    std::int32_t seed_ = -1;
    std::int32_t timeLimit_ = -1;
    std::uint8_t startLevel_;
    bren::ref_object<CItem> reward_;
    bool pickItems_ = true;
    bool stopAtEnd_ = false;
};

// Collects the first id of every lottery pair of every "reward" of a mission file.
class CMsmlRewardList : public bren::CXmlReader {
public:
    // A missing file throws "NotFound:<file>"; one that does not read or parse is logged and
    // keeps the ids read before the fault.
    explicit CMsmlRewardList(const std::string& fileName);
    ~CMsmlRewardList() override;

    const std::vector<std::uint32_t>& GetIds() const { return ids_; }

    void OnStartElement(const char* name, const char** attributes) override;

private:
    std::vector<std::uint32_t> ids_;
};

// The reward list of the mission of that base name against the ids already obtained.
std::string MissionRewardListText(const std::string& missionName, const std::vector<std::uint32_t>& obtained);

} // namespace thv
