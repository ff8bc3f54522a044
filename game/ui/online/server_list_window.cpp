/*
 * Shows a list fetched from the online service, with the waiting, the message and the closing
 * handled once for both windows. A derived constructor sends its request through the wait window,
 * and OnWaiting parses the reply and calls the derived Fill to add the rows. OnMessage then holds
 * the outcome on screen until it is confirmed, and leads to OnBrowsing if rows were filled in or
 * to closing if not. filled_ carries that result from one state to the next.
 */
#include "game/ui/online/server_list_window.h"

#include <climits>

#include "framework/core/utility.h"
#include "framework/io/base64.h"
#include "game/app/game_data.h"
#include "game/online/net_response.h"
#include "game/online/reply_limits.h"
#include "game/player/player.h"

namespace thv {

namespace {

constexpr std::int32_t kListHeight = 256;
constexpr std::int32_t kWaitWidth = 384;
constexpr std::uint32_t kOwnRowColour = 0xFFC040;

OnlineFieldsRef Fields(std::initializer_list<std::pair<const std::string, std::string>> list)
{
    return OnlineFieldsRef(new OnlineFields(list));
}

} // namespace

// Sends nothing itself, as the request fields differ by window; the derived constructor has to
// call Send on the wait window. Fill is virtual and runs from OnWaiting, when the derived object
// is complete.
CServerListWindow::CServerListWindow(CPlayer& player, std::int32_t width, const std::string& title)
    : COnlineWindow(player), player_(&player)
{
    const std::string& skin = GetDefaultWindowSkin();
    title_.reset(new CGuiLabel(0, 0, width, 32, title, "large", skin));
    list_.reset(new CGuiList(true, true, 0, 0, width, kListHeight));
    wait_.reset(new CNetWaitWindow(bren::CenterOffset(640, kWaitWidth), bren::CenterOffset(480, 32), kWaitWidth, 32,
                                   std::string(), "large", "wnd02"));
    const std::int32_t x = bren::CenterOffset(640, width);
    const std::int32_t y = bren::CenterOffset(480, title_->GetHeight() + list_->GetHeight() + 4);
    title_->SetPosition(x, y);
    list_->SetPosition(x, y + title_->GetHeight() + 4);
    // Both stay invisible until OnWaiting has a filled list to show, and inactive until OnMessage
    // is confirmed.
    title_->SetAlpha(0);
    list_->SetAlpha(0);
    wait_->SetActive(true);
    AddHandle(title_);
    AddHandle(list_);
    AddHandle(wait_);
    SetState(&CServerListWindow::OnWaiting);
}

CServerListWindow::~CServerListWindow() = default;

void CServerListWindow::AppendRow(const ListItemRef& row) { list_->AppendItem(row); }

void CServerListWindow::OnWaiting()
{
    if (!wait_->IsDone())
        return;
    SetState(&CServerListWindow::OnMessage);
    NetRequestRef request = wait_->GetRequest();
    // Without a request an empty body is parsed instead, so that case takes the same path as any
    // other reply.
    const CNetResponse response(request ? request->GetReply().GetBody() : std::string());
    wait_->Finish(GetNetMessage(response.resultFlags));
    // Fill runs only for a successful reply. A successful reply with nothing to list still leaves
    // filled_ false, and the window closes after the message.
    filled_ = response.resultFlags == kNetSuccess && Fill(response);
    if (filled_) {
        title_->FadeTo(255, 4);
        list_->FadeTo(255, 4);
        PlaySe(kSeDone);
    } else {
        PlaySe(kSeRefused);
    }
}

void CServerListWindow::OnMessage()
{
    // Only confirm is accepted here; cancel has no effect until the list is being browsed.
    if ((MenuCommands() & kCommandConfirm) == 0)
        return;
    PlaySe(kSeAccept);
    wait_->FadeTo(0, 4);
    if (filled_) {
        title_->SetActive(true);
        list_->SetActive(true);
        SetState(&CServerListWindow::OnBrowsing);
    } else {
        SetState(&CScriptWindow::OnClosing);
    }
}

void CServerListWindow::OnBrowsing()
{
    const std::uint32_t bits = MenuCommands();
    if (bits & (kCommandConfirm | kCommandCancel | kCommandThird)) {
        PlaySe(kSeBack);
        BroadcastFade(0, 4);
        SetState(&CScriptWindow::OnClosing);
        return;
    }
    if (list_->HandleCursorKeys(bits, false))
        PlaySe(kSeCursor);
}

// ---------------------------------------------------------------------------------------------

CRankingRow::CRankingRow(const std::string& text, bool own) : CGuiTextItem(text, 0, 0), own_(own)
{
    if (own_)
        TextSprite().SetRgb(kOwnRowColour, -1);
}

CRankingWindow::CRankingWindow(CPlayer& player, const std::string& type)
    : CServerListWindow(player, 288, LookupText("arn_" + type)), type_(type)
{
    // The type picks the title text, the requested table and, later in Fill, the row format, so a
    // new type needs both an "arn_" and a "_rank_" text.
    GetWaitWindow().Send(Fields({{"METHOD", "POST"}, {"mode", "ranking"}, {"type", type}}));
}

CRankingWindow::~CRankingWindow() = default;

bren::ref_object<CRankingWindow> CRankingWindow::Create(CPlayer& player, const std::string& type)
{
    return bren::ref_object<CRankingWindow>(new CRankingWindow(player, type));
}

bool CRankingWindow::Fill(const CNetResponse& response)
{
    if (response.ranking.empty())
        return false;
    const std::string& format = LookupText("_rank_" + type_);
    const std::string own = GetOwner().GetName();
    // rank is the rank of the current score and ties counts the further rows that share it. Scores
    // of 900, 900 and 700 give ranks 1, 1 and 3: the second row raises ties to 1, and the third
    // adds ties + 1 = 2. This relies on rows arriving with the highest score first, since only a
    // lower score starts a new rank.
    std::int32_t rank = 0, ties = 0, lowest = INT_MAX;
    std::size_t listed = 0;
    for (const auto& [name, score] : response.ranking) {
        // A service may answer with any number of rows: the first ones are shown.
        if (listed++ == kMaxReplyRows)
            break;
        if (score < lowest) {
            rank += ties + 1;
            ties = 0;
            lowest = score;
        } else {
            ++ties;
        }
        const std::string text = FillTextFormatArgs(format, {std::to_string(rank), name, std::to_string(score)});
        // Ownership is an exact match of the name, so several rows can be marked when the user is
        // listed more than once.
        AppendRow(ListItemRef(new CRankingRow(text, name == own)));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

CUserInfoWindow::CUserInfoWindow(CPlayer& player)
    : CServerListWindow(player, 256, FillTextFormatArgs(LookupText("_userlog"), {player.GetName()}))
{
    // The name is kept in a local because the encoder takes its pointer and length separately.
    // Base64 turns its bytes into plain ASCII for the request.
    const std::string name = player.GetName();
    GetWaitWindow().Send(Fields({{"METHOD", "POST"},
                                 {"mode", "queryinfo"},
                                 {"name", bren::Base64EncodeToString(name.data(),
                                                                     static_cast<std::uint32_t>(name.size()), 76)}}));
}

CUserInfoWindow::~CUserInfoWindow() = default;

bren::ref_object<CUserInfoWindow> CUserInfoWindow::Create(CPlayer& player)
{
    return bren::ref_object<CUserInfoWindow>(new CUserInfoWindow(player));
}

bool CUserInfoWindow::Fill(const CNetResponse& response)
{
    if (response.userLog.empty())
        return false;
    // Each pair is a key of the reply's log and the text that formats its value; the order here is
    // the order on screen.
    static const char* const kRows[][2] = {{"arn_win", "_log_win"},
                                           {"arn_loose", "_log_loose"},
                                           {"arn_wwin", "_log_wwin"},
                                           {"arn_wloose", "_log_wloose"},
                                           {"arn_cwin", "_log_cwin"}};
    for (const auto& [key, format] : kRows) {
        const auto found = response.userLog.find(key);
        // A missing key still gets its row, so a log with at least one entry always yields five
        // rows.
        const std::string value = found != response.userLog.end() ? found->second : std::string(8, '-');
        AppendRow(ListItemRef(new CGuiTextItem(FillTextFormatArgs(LookupText(format), {value}), 0, 0)));
    }
    return true;
}

} // namespace thv
