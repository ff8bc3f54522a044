/*
 * Reads the entered board at intervals, merges each reply into the player's log and shows what is
 * new as fading lines. Update steps both lists, empties them while a window is current, and then
 * either finishes the running read or starts the next one, so at most one read is open. A finished
 * read goes through FinishPoll to ShowAdded, which sorts messages into the two lists that Draw
 * paints. The owner must outlive the ticker, because the destructor still uses it to leave the
 * board.
 */
#include "game/ui/hud/hud_bbs_ticker.h"

#include <cmath>
#include <optional>

#include "framework/gfx/glyph_cache.h"
#include "game/app/game_data.h"
#include "game/online/bbs.h"
#include "game/online/net_response.h"
#include "game/player/player.h"
#include "game/ui/hud/hud_panels.h"
#include "platform/win32/clock.h"

namespace thv {

namespace {

// FadeAlpha's factor 0.05 is 1/20, so the two change together: step 10 gives alpha 127 and step 20
// gives 255, the most a BYTE holds.
constexpr std::uint8_t kFadeSteps = 20;
// Notices waiting in each list at most: a flood of replies keeps only the newest.
constexpr std::size_t kMaxQueued = 36;

BYTE FadeAlpha(const CBbsNotice& notice) { return static_cast<BYTE>(notice.step * 0.05 * 255.0); }

// A shadow one pixel right and down, then the text in its colour.
void DrawNotice(bren::CTextSprite& sprite, const CBbsNotice& notice, int x, int y)
{
    sprite.SetText(notice.text);
    const BYTE alpha = FadeAlpha(notice);
    sprite.SetRgb(0, -1);
    sprite.DrawFaded(float(x + 1), float(y + 1), alpha, -1, nullptr, true);
    sprite.SetRgb(notice.colour & 0xFFFFFFu, -1);
    sprite.DrawFaded(float(x), float(y), alpha, -1, nullptr, true);
}

// Appends a notice; past the bound the oldest waiting one gives way (the shown ones stay).
void Queue(std::deque<BbsNoticeRef>& list, const BbsNoticeRef& notice, std::size_t shown)
{
    // With 36 messages waiting and 12 on show, index 12 goes, the oldest line not yet visible.
    if (list.size() >= kMaxQueued)
        list.erase(list.begin() + std::ptrdiff_t(std::min(shown, list.size() - 1)));
    list.push_back(notice);
}

// Drops a finished first notice, then steps the first count notices.
void StepList(std::deque<BbsNoticeRef>& list, std::size_t count)
{
    if (!list.empty() && list.front()->phase == 3)
        list.pop_front();
    for (std::size_t i = 0; i < list.size() && i < count; ++i)
        list[i]->Step(i == 0);
}

} // namespace

// Longer text holds longer: 20 bytes give 50. The cap keeps the cast to 16 bits from turning
// negative, which would end the hold at once.
CBbsNotice::CBbsNotice(const std::string& text, std::uint32_t colour)
    : text(text), hold(static_cast<std::int16_t>(std::min<std::size_t>(text.size() + 30, 32767))), colour(colour)
{
}

// A first line with hold 50 takes 20 frames in, 51 holding and 20 out, 91 in all.
void CBbsNotice::Step(bool first)
{
    switch (phase) {
    case 0:
        if (++step >= kFadeSteps)
            phase = 1;
        break;
    case 1:
        if (first && --hold < 0)
            phase = 2;
        break;
    case 2:
        // Testing for 0 first keeps the unsigned step from wrapping.
        if (step == 0 || --step == 0)
            phase = 3;
        break;
    default:
        break;
    }
}

CHudBbsTicker::~CHudBbsTicker()
{
    ReleaseRequest(poll_);
    if (owner_ != nullptr && owner_->GetOnlineState() == kOnlineStateBoardEntered) {
        // Sent and given up at once: nothing waits for its reply.
        OnlineRequestRef exit(new COnlineRequest(BuildBbsCommand(*owner_, false)));
        exit->Start();
        ReleaseRequest(exit);
        owner_->SetOnlineState(kOnlineStateLoggedIn);
    }
}

void CHudBbsTicker::SetCurrentWindow(const bren::HandleEntry& window)
{
    window_ = window;
    // lastPoll_ stays as it is, so the next read still waits out the interval counted from the one
    // given up.
    ReleaseRequest(poll_);
}

void CHudBbsTicker::Update()
{
    if (owner_ == nullptr || owner_->GetOnlineState() < kOnlineStateBoardEntered)
        return;
    PurgeFinishedRequests(false);
    StepList(messages_, kShownMessages);
    StepList(notices_, 1);
    if (IsHiddenByWindow()) {
        messages_.clear();
        notices_.clear();
        return;
    }
    if (!poll_.empty()) {
        if (poll_->IsDone())
            FinishPoll();
        return;
    }
    const std::uint32_t now = static_cast<std::uint32_t>(timeGetTime());
    // Unsigned difference: the interval holds across the wrap of the millisecond counter.
    if (now - lastPoll_ <= kBbsPollIntervalMs)
        return;
    const CServerEntry board = owner_->GetCurrentBbs();
    OnlineFieldsRef fields = BuildBbsRequest(*owner_, BbsRequestKind::kReadNewer, &board);
    (*fields)["time"] = LongToString(owner_->GetBbsLog(board.name)->GetNewestTime());
    poll_.reset(new COnlineRequest(fields));
    if (!poll_->Start())
        ReleaseRequest(poll_);
    // Set even when the start failed, so a failing connection is retried once per interval and not
    // every frame.
    lastPoll_ = now;
}

void CHudBbsTicker::FinishPoll()
{
    const CNetResponse reply(poll_->GetReply().GetBody());
    poll_.release();
    if (reply.resultFlags != kNetSuccess)
        return;
    ShowAdded(owner_->GetBbsLog(owner_->GetCurrentBbs().name)->Merge(reply, false));
}

void CHudBbsTicker::ShowAdded(const BbsMessageQueue& added)
{
    if (owner_ == nullptr)
        return;
    // A negative level goes to the message list, others to the notices if within the option: at
    // bbsSystemMsg 1, level 1 shows and level 2 is dropped. The sound plays even when no line was
    // made.
    const COptionSettings& options = owner_->GetOptionSettings(0);
    if (options.bbsAutoReload >= 1)
        for (const BbsMessageRef& message : added) {
            BbsNoticeRef notice(new CBbsNotice(message->GetDisplayText(false), message->GetColour()));
            if (message->GetLevel() < 0)
                Queue(messages_, notice, kShownMessages);
            else if (message->GetLevel() <= options.bbsSystemMsg)
                Queue(notices_, notice, 1);
        }
    if (!added.empty())
        PlaySe(kSeNewMessages);
}

void CHudBbsTicker::Draw(int, int)
{
    if ((messages_.empty() && notices_.empty()) || IsHiddenByWindow())
        return;
    bren::CGlyphCache* font = HudTextFont();
    if (font == nullptr)
        return;
    bren::CTextSprite sprite(font, "", 0);
    if (!notices_.empty() && notices_.front()->phase < 3)
        DrawNotice(sprite, *notices_.front(), 12, 138);
    if (messages_.empty())
        return;
    const CBbsNotice& first = *messages_.front();
    int y = 152;
    // The first line slides up from 180 to 166 while fading in and on to 152 while fading out. The
    // second line is then at 166, so once it becomes first and holds there, the list does not
    // jump.
    switch (first.phase) {
    case 0:
        y = 166 - static_cast<int>(0.7 * first.step - 14.0);
        break;
    case 1:
        y = 166;
        break;
    case 2:
        y = 166 - static_cast<int>(14.0 - 0.7 * first.step);
        break;
    default:
        break;
    }
    for (std::size_t i = 0; i < messages_.size() && i < kShownMessages; ++i, y += 14)
        if (messages_[i]->phase < 3)
            DrawNotice(sprite, *messages_[i], 12, y);
}

} // namespace thv
