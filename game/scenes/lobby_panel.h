#pragma once
// One person's column of the multiplayer select: a join prompt, a preview of the current hero,
// a list of first the users (the saves of the save folder) and then the heroes of the joined
// user, a wait label and a message label, run by a small state machine on the column's own
// input device (device n for column n).
#include <cstdint>
#include <string>

#include "framework/app/input_device.h"
#include "framework/core/ref_object.h"
#include "game/player/player.h"
#include "game/ui/hud/model_view.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

class CMultiSelectTask;
struct CHeroRecord;

// One person of the lobby: a user of their own, or a further seat of a user who is in the lobby
// already (then `seat` is set and `user` is the user it shares).
struct CLobbyMember {
    bren::ref_object<CPlayer> user;
    bren::ref_object<CPlayerBase> seat;

    bool empty() const { return user.empty(); }
    CPlayerBase& Get() const { return seat ? *seat : *user; }
};

// A hero row: the hero's display name; keeps the hero's record.
class CLobbyHeroItem : public CGuiTextItem {
public:
    CLobbyHeroItem(CHeroRecord& record, CPlayer* player);
    CHeroRecord& GetRecord() const { return *record_; }

private:
    CHeroRecord* record_;
};

class CLobbyPanel : public CGuiWidget {
public:
    using State = void (CLobbyPanel::*)();

    CLobbyPanel(CMultiSelectTask& owner, std::int32_t number, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height);
    ~CLobbyPanel() override;

    void Update() override;
    void OnDrawEvent() override;

    void WaitJoin();
    void ChooseUser();
    void ChooseHero();
    void Ready();

    State GetState() const { return state_; }
    // Back to the user list, out of the lobby (panels 1 to 3).
    void Leave();
    // The scene stops every panel when it closes.
    void Stop() { state_ = nullptr; }
    std::int32_t GetNumber() const { return number_; }
    const CLobbyMember& GetPlayer() const { return player_; }
    CHeroRecord* GetChosenHero() const { return chosenHero_; }

    CGuiButton& GetKeyButton() { return keyButton_; }
    CGuiModelView& GetPreview() { return *preview_; }
    CGuiList& GetList() { return list_; }
    CGuiLabel& GetWaitLabel() { return *waitLabel_; }
    CGuiLabel& GetMessageLabel() { return messageLabel_; }
    std::uint8_t GetMessageFrames() const { return messageFrames_; }
    bren::CInputDevice& GetInput() { return input_; }

private:
    std::uint32_t CommandBits() const;
    void FillUserList();
    void FillHeroList();
    void ShowMessage(const std::string& reason);
    void ShowCurrentHero();
    void ShowNoHero();
    CLobbyHeroItem* CurrentHero() const;

    CMultiSelectTask& owner_;
    CLobbyMember player_;
    CHeroRecord* chosenHero_ = nullptr;
    std::int32_t number_;
    bren::CInputDevice input_;
    CGuiButton keyButton_;
    bren::ref_object<CGuiModelView> preview_;
    CGuiList list_;
    bren::ref_object<CGuiLabel> waitLabel_;
    std::uint8_t messageFrames_ = 0;
    CGuiLabel messageLabel_;
    State state_ = nullptr;
};

} // namespace thv
