#pragma once
// The sample user's hero in the field with a pause menu of its own: the menu's, the panel's and
// the pages' devices get the test's pad word each poll, and the sounds are recorded.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/app/task_manager.h"
#include "game/app/game_data.h"
#include "game/scenes/field_task.h"
#include "game/player/hero.h"
#include "game/player/roster_entry.h"
#include "game/ui/hud/hud_part.h"
#include "game/ui/menus/pause_menu.h"
#include "game/ui/menus/pause_pages.h"
#include "tests/game/ui/menus/menu_fixture.h"

namespace menutest {

// While it lives, a field task is the only task listed and owns the hero's scene (the map page
// lists its task before it).
struct ListedHeroScene {
    explicit ListedHeroScene(thv::CScene& scene) : scene(&scene), owner(scene.GetOwner()), field(new thv::CFieldTask())
    {
        bren::GetTaskManager().Clear();
        bren::GetTaskManager().PushBack(bren::MakeTaskHandle(field));
        scene.SetOwner(field);
    }
    ~ListedHeroScene()
    {
        scene->SetOwner(owner);
        bren::GetTaskManager().Clear();
    }
    thv::CScene* scene;
    thv::CSceneTask* owner;
    thv::CFieldTask* field;
};

class PauseMenuTest : public MenuTest {
protected:
    void TearDown() override
    {
        pause.release();
        for (const auto& [key, text] : savedTexts)
            thv::GetStringTable().Put(key).text = text;
        MenuTest::TearDown();
    }

    // A text of the table for this test only.
    void SetText(const std::string& key, const std::string& text)
    {
        if (!savedTexts.count(key))
            savedTexts[key] = thv::LookupText(key) == key ? std::string(key) : thv::LookupText(key);
        thv::GetStringTable().Put(key).text = text;
    }
    thv::CPlayer& Player() { return *field->player; }
    void SetVariable(const std::string& name, std::int32_t value) { Player().GetVariable(name).SetInt(value); }

    thv::CPauseMenu& Open(std::int32_t page = -1)
    {
        pause.reset(new thv::CPauseMenu(&Player(), page));
        return *pause;
    }
    void Step(std::uint32_t word = 0)
    {
        pad = word;
        pause->Update();
    }
    void Steps(int n, std::uint32_t word = 0)
    {
        for (int i = 0; i < n; ++i)
            Step(word);
    }
    void Press(std::uint32_t word)
    {
        Step(word);
        Step(0);
    }
    // The entry list slid in, every button released once.
    void OpenList()
    {
        Open();
        Steps(7);
        ASSERT_TRUE(pause->GetPanel()->IsOpen());
    }
    std::vector<std::string> PanelRows()
    {
        std::vector<std::string> rows;
        thv::CGuiListBase& list = pause->GetPanel()->GetList();
        for (std::int32_t i = 0; i < list.GetCount(); ++i)
            rows.push_back(dynamic_cast<thv::CGuiTextItem&>(*list.GetItem(i)).GetText().GetText());
        return rows;
    }
    std::vector<std::string> PartyRows()
    {
        std::vector<std::string> rows;
        thv::CGuiListBase& list = *pause->GetPartyList();
        for (std::int32_t i = 0; i < list.GetCount(); ++i)
            if (auto* text = dynamic_cast<thv::CGuiTextItem*>(list.GetItem(i).get()))
                rows.push_back(text->GetText().GetText());
        return rows;
    }

    bren::ref_object<thv::CPauseMenu> pause;
    std::map<std::string, std::string> savedTexts;
};

} // namespace menutest
