#pragma once
// The window that closes a mission: it makes the mission's score record, lists the points of each
// scoring item and the total, marks a new best score, shows the rewards, offers a new best of the
// first registered player for upload with the rank the service gives it, and finally hands the
// record to the script as a "mis:" text handle.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/mission/score_record.h"
#include "game/online/net_wait_window.h"
#include "game/ui/online/online_window.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/gui_list.h"

namespace thv {

class CPlayer;

class CMissionResultWindow : public COnlineWindow {
public:
    // An empty rank means the mission was not cleared; an empty variable name closes the window
    // on the first decide without a reward page or a result.
    CMissionResultWindow(CPlayer& player, std::int32_t missionNumber, const std::string& rank,
                         const std::vector<CScoreDetail>& points, const std::string& resultVariable);
    ~CMissionResultWindow() override;

    static bren::ref_object<CMissionResultWindow> Create(CPlayer& player, std::int32_t missionNumber,
                                                         const std::string& rank,
                                                         const std::vector<CScoreDetail>& points,
                                                         const std::string& resultVariable);

    void OnResults();
    void OnRewards();
    void OnQuestion();
    void OnUploading();
    void OnUploadResult();
    void OnClosingFade();

    const bren::ref_object<CScoreRecord>& GetRecord() const { return record_; }
    CGuiLabel& GetTitle() { return *title_; }
    CGuiList& GetList() { return *list_; }
    CGuiButton& GetNextButton() { return *next_; }
    CGuiImage* GetBadge() { return badge_.get(); }
    CGuiGainLabel* GetRewardLine(std::size_t i) { return i < lines_.size() ? lines_[i].get() : nullptr; }
    CNetWaitWindow& GetWaitWindow() { return *wait_; }
    std::int32_t GetUploadResult() const { return uploadResult_; }

protected:
    void OnClosed() override;

private:
    void CloseAll();
    bool IsFirstPlayer() const;

    CPlayer* player_;
    bren::ref_object<CScoreRecord> record_;
    std::string resultVariable_;
    bren::ref_object<CGuiLabel> title_;
    bren::ref_object<CGuiList> list_;
    bren::ref_object<CGuiLabel> rewardHeader_;
    std::vector<bren::ref_object<CGuiGainLabel>> lines_;
    bren::ref_object<CGuiImage> badge_;
    bren::ref_object<CGuiButton> next_;
    bren::ref_object<CGuiLabel> uploadLabel_;
    bren::ref_object<CGuiButton> yes_;
    bren::ref_object<CGuiButton> no_;
    bren::ref_object<CNetWaitWindow> wait_;
    CSpriteHolder rewardRow_;
    CSpriteHolder questionRow_;
    std::int32_t uploadResult_ = static_cast<std::int32_t>(0x80000000u);
};

} // namespace thv
