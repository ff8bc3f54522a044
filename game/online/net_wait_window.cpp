/*
 * Runs the label that stands for an online request in progress, and the mission score upload built
 * on it. Send and both Attach forms go through Hold, which gives up the old request before taking
 * the new one; Update then animates the dots until the request is done. The window does not read
 * the reply: its owner watches IsDone, parses the reply and calls Finish with the text to show.
 * UploadMissionScore and FinishMissionUpload are the two ends of that path for a score.
 */
#include "game/online/net_wait_window.h"

#include <climits>

#include "game/app/game_data.h"
#include "game/mission/score_record.h"
#include "game/online/net_response.h"
#include "game/player/player.h"

namespace thv {

namespace {
constexpr std::int32_t kMaxDots = 12;
// The lowest int32, so it can be mistaken neither for a rank nor for the -1 of "rankout".
constexpr std::int32_t kNoResult = static_cast<std::int32_t>(0x80000000u);
} // namespace

CBusyDots::CBusyDots(std::int32_t steps) : steps_(steps) { Restart(); }

void CBusyDots::Restart() { dots_.Init(0, kMaxDots, steps_, INT_MAX, true); }

void CBusyDots::Step() { dots_.Step(); }

std::string CBusyDots::Text() const
{
    const std::string dots(static_cast<std::size_t>(Count() > 0 ? Count() : 0), '.');
    return dots + LookupText("netwait") + dots;
}

// ---------------------------------------------------------------------------------------------

CNetWaitWindow::CNetWaitWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                               const std::string& text, const std::string& font, const std::string& skin)
    : CGuiLabel(x, y, width, height, text, font, skin), dots_(60)
{
}

CNetWaitWindow::~CNetWaitWindow() { DropRequest(); }

void CNetWaitWindow::Hold(const NetRequestRef& request, const OnlineRequestRef& online)
{
    DropRequest();
    request_ = request;
    online_ = online;
    dots_.Restart();
    SetText(std::string(), "large");
}

void CNetWaitWindow::Send(const OnlineFieldsRef& fields)
{
    // Two handles to one request: request_ serves the general tests, online_ lets DropRequest park
    // it. Hold comes before Start, so the window already owns the request when its worker begins.
    OnlineRequestRef request(new COnlineRequest(fields));
    Hold(NetRequestRef(request), request);
    request->Start();
}

void CNetWaitWindow::Attach(const NetRequestRef& request) { Hold(request, OnlineRequestRef()); }

void CNetWaitWindow::Attach(const OnlineRequestRef& request) { Hold(NetRequestRef(request), request); }

bool CNetWaitWindow::IsDone() { return !request_ || request_->IsDone(); }

void CNetWaitWindow::Finish(const std::string& text)
{
    DropRequest();
    SetText(text, "large");
}

// Dropping the last handle of a running request would make its destructor abort and join the
// worker, holding up the caller; the parked handle prevents that.
void CNetWaitWindow::DropRequest()
{
    // Only a request with a worker needs parking; the others end with their last handle.
    ReleaseRequest(online_);
    request_ = {};
}

void CNetWaitWindow::Update()
{
    CGuiLabel::Update();
    if (request_ && !request_->IsDone()) {
        dots_.Step();
        SetText(dots_.Text(), "large");
    }
    // Runs even when this window holds nothing, so that requests parked earlier are let go once
    // they finish.
    PurgeFinishedRequests(false);
}

// ---------------------------------------------------------------------------------------------

std::int32_t UploadMissionScore(CPlayerBase& player, CScoreRecord& record, CNetWaitWindow& window)
{
    OnlineFieldsRef fields(new OnlineFields{{"METHOD", "POST"},
                                            {"mode", "mission"},
                                            {"type", "up"},
                                            {"data", record.ToUploadXml(player.GetName())}});
    window.Send(fields);
    window.FadeTo(255, 4);
    PlaySe(kSeAccept);
    return kNoResult;
}

std::int32_t FinishMissionUpload(CScoreRecord& record, const CNetResponse& response, CNetWaitWindow& window)
{
    // The flags must equal kNetSuccess exactly; "regist" and "login" share bit 0 but give no rank
    // here.
    const std::int32_t result = response.resultFlags == kNetSuccess ? response.rank : kNoResult;
    std::string text;
    std::int32_t sound = kSeDone;
    if (result >= 1) {
        text = FillTextFormatArgs(LookupText("_ranked"), {std::to_string(result)});
        record.SetUploaded(true);
    } else if (result == -1) {
        text = LookupText("rankout");
        record.SetUploaded(true);
    } else {
        text = GetNetMessage(response.resultFlags);
        sound = kSeRefused;
    }
    PlaySe(sound);
    window.Finish(text);
    return result;
}

} // namespace thv
