#pragma once
// The busy label of an online window: it holds the window's request, sweeps a row of dots on both
// sides of the "netwait" text while the request runs, and shows the outcome text its owner gives
// it once the request is done. A request it gives up keeps running in the pending-request list
// until its worker ends.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "game/online/online_request.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

class CPlayerBase;
class CScoreRecord;
class CNetResponse;

using NetRequestRef = bren::ref_object<CNetRequest>;

// The dots of a busy text: 0 up to 12 over the given frames, back, and so on.
class CBusyDots {
public:
    explicit CBusyDots(std::int32_t steps);
    void Restart();
    void Step();
    std::int32_t Count() const { return dots_.Value(); }
    // Count dots, the "netwait" text, count dots.
    std::string Text() const;

private:
    std::int32_t steps_;
    CGuiLoopRange<std::int32_t> dots_;
};

class CNetWaitWindow : public CGuiLabel {
public:
    CNetWaitWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const std::string& text,
                   const std::string& font = "large", const std::string& skin = GetDefaultWindowSkin());
    // Gives the request up (parked when unfinished).
    ~CNetWaitWindow() override;

    // Gives up any held request, then sends a new one with the fields; the dots restart and the
    // text stays empty until the next update.
    void Send(const OnlineFieldsRef& fields);
    // The same with a request its maker has started already.
    void Attach(const NetRequestRef& request);
    void Attach(const OnlineRequestRef& request);
    // True without a request or when the held one is done.
    bool IsDone();
    NetRequestRef GetRequest() const { return request_; }
    // Gives the request up and shows the text.
    void Finish(const std::string& text);
    // Gives the request up, the text stays.
    void DropRequest();

    // The label's update, the dots while the request runs, and a purge of the parked requests.
    void Update() override;

    std::int32_t GetDotCount() const { return dots_.Count(); }

private:
    void Hold(const NetRequestRef& request, const OnlineRequestRef& online);

    NetRequestRef request_;
    OnlineRequestRef online_; // the same request when it runs a worker, for parking
    CBusyDots dots_;
};

// Sends the record's upload text made for the player's name through the window, fades the window
// in and plays the decide sound; answers 0x80000000 (no result yet).
std::int32_t UploadMissionScore(CPlayerBase& player, CScoreRecord& record, CNetWaitWindow& window);
// Ends an upload whose reply was read: a success's rank ("_ranked", or "rankout" for -1) marks
// the record uploaded with the success sound; a rank of 0 or a failure shows the failure's
// message with the refusal sound. Answers the rank, else 0x80000000.
std::int32_t FinishMissionUpload(CScoreRecord& record, const CNetResponse& response, CNetWaitWindow& window);

} // namespace thv
