// The player's part in the online board: the board server it reads, the requests it posts one
// at a time, and the comments it keeps as global variables.
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/io/base64.h"
#include "game/app/compressed_text.h"
#include "game/item/equipment_item.h"
#include "game/player/player.h"
#include "game/player/player_light.h"
#include "platform/win32/clock.h"

namespace thv {

namespace {

// Queued requests start at least this long after the previous start.
constexpr std::uint32_t kRequestSpacingMs = 3000;

std::string Base64(const std::string& text, std::uint32_t lineLength)
{
    return bren::Base64EncodeToString(text.data(), static_cast<std::uint32_t>(text.size()), lineLength);
}

// Only complete equipment (every range of its record fixed) of a level above 0 is announced.
bool IsAnnouncedEquipment(const CItem& item)
{
    const auto* equipment = dynamic_cast<const CEquipmentItem*>(&item);
    return equipment != nullptr && equipment->GetEquipRecord().IsFixed() && equipment->GetLevel() > 0;
}
std::string AnnouncedItemName(const CItem& item) { return item.GetName(); }

} // namespace

void AnnounceEquipment(CPlayerBase& player, const bren::ref_object<CItem>& item, bool now)
{
    if (item.empty() || !IsAnnouncedEquipment(*item))
        return;
    std::map<std::string, std::string> fields;
    fields["mode"] = "c";
    fields["cmd"] = "/sm1";
    const std::string text = FormatEntry("_m0", player.GetName(), AnnouncedItemName(*item));
    fields["prm"] = Base64(text, 76);
    player.PostRequest(fields, now);
}

void CPlayer::PostRequest(const std::map<std::string, std::string>& fields, bool now)
{
    if (GetOnlineState() != kOnlineStateBoardEntered || fields.empty())
        return;
    if (!now) {
        queuedRequests_.push_back(fields);
        return;
    }
    ReleaseRequest(currentRequest_);
    currentRequest_ = CreateRequest(fields);
}

void CPlayer::StepRequests()
{
    if (GetOnlineState() < kOnlineStateBoardEntered)
        return;
    if (!currentRequest_.empty()) {
        if (currentRequest_->IsDone())
            currentRequest_.release();
        return;
    }
    if (queuedRequests_.empty())
        return;
    // Unsigned difference: the spacing holds across the wrap of the millisecond counter.
    const std::uint32_t now = static_cast<std::uint32_t>(timeGetTime());
    if (now - lastRequestTime_ <= kRequestSpacingMs)
        return;
    std::map<std::string, std::string> fields = std::move(queuedRequests_.front());
    queuedRequests_.pop_front();
    currentRequest_ = CreateRequest(std::move(fields));
    lastRequestTime_ = now;
}

bren::ref_object<COnlineRequest> CPlayer::CreateRequest(std::map<std::string, std::string> fields)
{
    const CServerEntry board = GetCurrentBbs();
    // The address always comes from the network settings: a field map cannot send the user's
    // key and name to a host of its own choosing.
    if (board.host.empty() || board.path.empty())
        return bren::ref_object<COnlineRequest>();
    fields["HOST"] = board.host;
    fields["URI"] = board.path;
    fields["METHOD"] = "POST";
    fields["key"] = bren::FormatString("%d", GetOnlineId());
    fields["name"] = Base64(GetName(), bren::BASE64_NO_BREAKS);
    bren::ref_object<COnlineRequest> request(new COnlineRequest(OnlineFieldsRef(new OnlineFields(std::move(fields)))));
    if (!request->Start())
        return bren::ref_object<COnlineRequest>();
    return request;
}

bren::ref_object<CBbsLog> CPlayer::GetBbsLog(const std::string& name)
{
    bren::ref_object<CBbsLog>& board = bbsLogs_[name];
    if (board.empty())
        board.reset(new CBbsLog(name));
    return board;
}

std::string CPlayer::GetComment(const std::string& name)
{
    const bren::CTypedValue& value = GetVariable("g_CMT_" + name);
    if (value.GetType() != bren::TYPE_STRING)
        return std::string();
    const std::string packed = value.ToText();
    if (packed.empty())
        return std::string();
    // A damaged comment in a save reads as none.
    try {
        return DecodeCompressedText(packed.data(), static_cast<std::int32_t>(packed.size()));
    } catch (const bren::Common::CException&) {
        return std::string();
    }
}

void CPlayer::SetComment(const std::string& name, const std::string& text)
{
    if (text.empty())
        return;
    GetVariable("g_CMT_" + name).SetString(EncodeCompressedText(text.data(), static_cast<std::int32_t>(text.size()), -1));
}

} // namespace thv
