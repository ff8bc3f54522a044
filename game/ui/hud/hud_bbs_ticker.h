#pragma once
// The HUD's bulletin-board ticker: while a board is entered and no window is open it reads the
// board every 10 seconds, merges what arrives into the player's log, and shows new messages as a
// short list of fading lines with the board's notices one at a time above them. It sends the
// board's exit command when the HUD goes while a board is still entered.
#include <cstdint>
#include <deque>
#include <string>

#include "framework/script/handle_object.h"
#include "framework/core/ref_object.h"
#include "game/online/bbs.h"
#include "game/online/online_request.h"

namespace thv {

class CPlayerBase;

// One line on show: fading in, holding, fading out, done.
struct CBbsNotice {
    CBbsNotice(const std::string& text, std::uint32_t colour);
    // One frame; only the first of a list holds (the others wait in phase 1).
    void Step(bool first);
    std::string text;
    std::uint8_t phase = 0;
    std::uint8_t step = 0;
    std::int16_t hold = 0;
    std::uint32_t colour = 0xFFFFFFFFu;
};

using BbsNoticeRef = bren::ref_object<CBbsNotice>;

class CHudBbsTicker {
public:
    // Notices stepped and drawn at once.
    static constexpr std::size_t kShownMessages = 12;

    explicit CHudBbsTicker(CPlayerBase* owner) : owner_(owner) {}
    ~CHudBbsTicker();
    CHudBbsTicker(const CHudBbsTicker&) = delete;
    CHudBbsTicker& operator=(const CHudBbsTicker&) = delete;

    // The HUD's current window (or the arena's hold); a running read is given up.
    void SetCurrentWindow(const bren::HandleEntry& window);
    // Whether a window is current: nothing is read or drawn then.
    bool IsHiddenByWindow() const { return bren::GetHandleTarget(window_) != nullptr; }
    void Update();
    void Draw(int x, int y);

    // Read entries of the board: shown by the player's options, sound 55 when there are any.
    void ShowAdded(const BbsMessageQueue& added);

    const std::deque<BbsNoticeRef>& GetMessages() const { return messages_; }
    const std::deque<BbsNoticeRef>& GetNotices() const { return notices_; }
    bool IsPolling() const { return !poll_.empty(); }

private:
    void FinishPoll();

    CPlayerBase* owner_;
    bren::HandleEntry window_;
    std::uint32_t lastPoll_ = 0;
    OnlineRequestRef poll_;
    std::deque<BbsNoticeRef> messages_;
    std::deque<BbsNoticeRef> notices_;
};

} // namespace thv
