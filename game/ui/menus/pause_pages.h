#pragma once
// The pages of the pause menu: the page base (its own input device, which starts with
// everything held, and its widget list), the running-state layer of every page class, and the
// small pages: AI help and the leave page (back to mode select or to the title).
#include <cstdint>
#include <string>

#include "framework/app/input_device.h"
#include "framework/core/ref_object.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/widgets.h"
#include "game/ui/windows/game_task.h"

namespace thv {

class CPauseMenu;

class CPauseMenuPage : public CSpriteHolder {
public:
    explicit CPauseMenuPage(CPauseMenu& owner);
    ~CPauseMenuPage() override;

    virtual bool IsRunning() const = 0;
    // Polls the page's device and updates its widgets.
    virtual void Update();
    virtual void Render();
    virtual void Finish() {}
    // Every widget fades out over 4 frames.
    virtual void Close();

    CPauseMenu& GetOwner() const { return *owner_; }
    bren::CInputDevice& GetInput() { return input_; }

protected:
    // The page's command bits: keys included, repeat after 10 held frames.
    std::uint32_t CommandBits() const { return input_.GetCommandBits(true, 10); }

private:
    CPauseMenu* owner_;
    bren::CInputDevice input_;
};

// The running-state layer every page class has: the page runs while its state is set.
template <class Page>
class CStatePage : public CPauseMenuPage {
public:
    using State = void (Page::*)();
    explicit CStatePage(CPauseMenu& owner, State first) : CPauseMenuPage(owner), runningState(first) {}

    bool IsRunning() const override { return runningState != nullptr; }
    void Update() override
    {
        CPauseMenuPage::Update();
        if (runningState)
            (static_cast<Page*>(this)->*runningState)();
    }
    void Finish() override
    {
        NotifyClosed();
        runningState = nullptr;
    }
    void Close() override
    {
        CPauseMenuPage::Close();
        runningState = static_cast<State>(&CStatePage::WaitCloseFade);
    }

    State runningState;

protected:
    void WaitCloseFade()
    {
        if (IsFirstFadeDone())
            Finish();
    }

private:
    void NotifyClosed();
};

// Tells the menu that its page has ended.
void NotifyPageClosed(CPauseMenu& owner);

template <class Page>
void CStatePage<Page>::NotifyClosed()
{
    NotifyPageClosed(GetOwner());
}

class CAiHelpPage : public CStatePage<CAiHelpPage> {
public:
    explicit CAiHelpPage(CPauseMenu& owner);
    ~CAiHelpPage() override;

    void HandleInput();

    CGuiList& GetList() { return list_; }
    CGuiLabel& GetLabel() { return label_; }

private:
    CGuiList list_;
    CGuiLabel label_;
};

class CSelectTitlePage : public CStatePage<CSelectTitlePage> {
public:
    CSelectTitlePage(CPauseMenu& owner, bool toSelect);
    ~CSelectTitlePage() override;

    void HandleInput();
    void Cancel();
    void WaitAndSwitch();
    // After the switch: nothing more until the scene goes.
    void Switched();

    bool IsToSelect() const { return toSelect_; }
    CSpriteHolder& GetButtons() { return buttons_; }
    bool IsSwitching() const { return runningState == &CSelectTitlePage::WaitAndSwitch; }

private:
    CSpriteHolder buttons_;
    bool toSelect_;
    CGuiLabel question_;
    CGuiButton yes_;
    CGuiButton no_;
    CGuiPicture blackout_;
};

// The page of an unknown entry kind: it shows nothing and closes on cancel.
class CEmptyPauseMenuPage : public CStatePage<CEmptyPauseMenuPage> {
public:
    CEmptyPauseMenuPage(CPauseMenu& owner, std::int32_t kind);
    void HandleInput();
    std::int32_t GetKind() const { return kind_; }

private:
    std::int32_t kind_;
};

// The page of an entry kind, owned by the menu (the map page is the menu's own: it starts the
// map task).
bren::ref_object<CPauseMenuPage> MakePauseMenuPage(CPauseMenu& owner, std::int32_t kind);
// The listed task of the scene that holds the player's active hero; null when there is none.
bren::ITask* HeroSceneTask(CPlayerBase& player);

} // namespace thv
