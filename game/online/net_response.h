#pragma once
// The result codes of the online service as flags (bit 0 success), their names and messages,
// and the reader of a reply body: a "response" document with a "result" code and, by mode, user
// data, rank, ranking, scores, an item list, a user log or bulletin-board data.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "game/item/item_list.h"
#include "game/mission/score_record.h"

namespace thv {

enum : std::uint32_t {
    kNetSuccess = 0x1,
    kNetRegist = 0x3,
    kNetLogin = 0x5,
    kNetUnknown = 0x80000000u,
};

std::uint32_t ParseResultCode(const std::string& code);
const char* ResultCodeName(std::uint32_t flags);
// The text of "net_" and the name, from the string table (the key itself when it has none).
std::string GetNetMessage(std::uint32_t flags);

class CNetResponse : public bren::CXmlReader {
public:
    // Reads the whole body; never throws.
    explicit CNetResponse(const std::string& body);
    ~CNetResponse() override;

    // The reply belongs to that user: an empty name or a negative id skips its test; a
    // mismatch is logged.
    bool MatchUserInfo(const std::string& name, std::int32_t onlineId) const;
    // The reply's "itemlist" (empty when it had none) and its name.
    const bren::ref_object<CItemList>& GetItemList() const { return itemList_; }
    std::string itemListName;

    std::uint32_t resultFlags = kNetUnknown;
    std::string userName;
    std::int32_t onlineId = -1;
    std::int32_t rank = -1;
    std::int32_t total = -1;
    std::vector<bren::ref_object<CScoreRecord>> scores;
    std::map<std::string, std::string> userLog;
    std::string rankingType;
    std::vector<std::pair<std::string, std::int32_t>> ranking;
    std::int32_t bbsOld = 0;
    std::int32_t bbsNew = 0;
    std::string bbsMessage;
    std::string bbsUserList;

protected:
    void OnStartElement(const char* name, const char** attributes) override;
    bool OnTextBeforeEnd(const char* name, const std::string& text) override;

private:
    void OnResult(const char** attributes);
    void OnUserInfo(const char** attributes);
    void OnRank(const char** attributes);
    void OnRanking(const char** attributes);
    void OnScore(const char* name, const char** attributes);
    void OnItemList(const char** attributes);
    void OnBbsMessage(const char** attributes);

    bren::ref_object<CItemList> itemList_;
};

} // namespace thv
