#pragma once
// The pause menu's reading pages: the current hero's quest, the player's important items with
// their descriptions, and the map page, which only keeps the map task alive while it runs.
#include <cstdint>
#include <string>

#include "framework/app/task.h"
#include "framework/core/ref_object.h"
#include "game/ui/menus/pause_pages.h"

namespace thv {

class CGuiListView;
class CMapInfoTask;

class CQuestPage : public CStatePage<CQuestPage> {
public:
    explicit CQuestPage(CPauseMenu& owner);
    ~CQuestPage() override;

    void HandleInput();

    CGuiLabel& GetTitle() const { return *title_; }
    CGuiLabel& GetBody() const { return *body_; }

private:
    bren::ref_object<CGuiLabel> title_;
    bren::ref_object<CGuiLabel> body_;
};

// The quest page's texts for the current hero: the quest's title, and its state line with the
// description; "qst_none" and an empty body without a readable quest.
struct QuestPageTexts {
    std::string title;
    std::string body;
};
QuestPageTexts ReadQuestPageTexts(CPlayerBase& player);

class CImportantPage : public CStatePage<CImportantPage> {
public:
    explicit CImportantPage(CPauseMenu& owner);
    ~CImportantPage() override;

    void HandleInput();
    void UpdateDescription();

    // The first and the last widget of the page.
    CGuiLabel& GetDescription() const;
    CGuiListView& GetView() const;
};

class CMapPage : public CStatePage<CMapPage> {
public:
    // The handle is the one the task list holds; the task is the same object.
    CMapPage(CPauseMenu& owner, const bren::ref_object<bren::ITask>& handle, CMapInfoTask& task);
    ~CMapPage() override;

    void WaitForMap();

    CMapInfoTask& GetTask() const { return *task_; }

private:
    bren::ref_object<bren::ITask> handle_;
    CMapInfoTask* task_;
};

} // namespace thv
