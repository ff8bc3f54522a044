/*
 * Fills the quest, important-item and map pages of the pause menu. The quest page reads its texts
 * once on opening and then only waits to be closed. The item page pairs a list with a description
 * label, which is rewritten whenever the cursor moves. The map page has no content of its own: it
 * holds the map task, polls it until it is done, and cuts the task's link to the menu when
 * destroyed.
 */
#include "game/ui/menus/pause_info_pages.h"

#include "framework/core/utility.h"
#include "framework/io/type_names.h"
#include "game/app/game_data.h"
#include "game/data/quest_table.h"
#include "game/item/item.h"
#include "game/item/item_tables.h"
#include "game/player/player.h"
#include "game/ui/menus/map_info_task.h"
#include "game/ui/menus/pause_menu.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/item_rows.h"

namespace thv {

namespace {

constexpr std::int32_t kQuestWidth = 256;
constexpr std::int32_t kQuestTitleHeight = 32;

// The value of an int variable; false for any other type.
bool ReadInt(const bren::CTypedValue& value, std::int32_t& out)
{
    // The data pointer is untyped, so the type has to be checked before the cast. On a mismatch
    // out keeps its former value.
    if (value.GetType() != bren::TYPE_INT)
        return false;
    out = *static_cast<const std::int32_t*>(value.GetData());
    return true;
}

} // namespace

QuestPageTexts ReadQuestPageTexts(CPlayerBase& player)
{
    const bren::CTypedValue id = player.GetVariable(std::string("hrQuest") + "ID", CPlayerBase::kActiveHero);
    const bren::CTypedValue seed = player.GetVariable(std::string("hrQuest") + "Seed", CPlayerBase::kActiveHero);
    const bren::CTypedValue state = player.GetVariable(std::string("hrQuest") + "State", CPlayerBase::kActiveHero);
    bren::ref_object<CQuestRecord> quest;
    std::int32_t questId = 0, seedValue = 0;
    // Both variables must be ints for the quest to be looked up. The seed only serves as this
    // check; its value is not used further.
    if (ReadInt(id, questId) && ReadInt(seed, seedValue))
        quest = FindQuestRecord(static_cast<std::uint32_t>(questId));
    if (quest.empty())
        return {LookupText("qst_none"), std::string()};
    // A state that is not a string, or is any string but "clear", counts as not cleared and
    // selects "qstst0" instead of "qstst1".
    const bool clear =
        state.GetType() == bren::TYPE_STRING && *static_cast<const std::string*>(state.GetData()) == "clear";
    return {quest->text1, LookupText(std::string("qstst") + (clear ? "1" : "0")) + "\n" + "\n" + quest->text2};
}

CQuestPage::CQuestPage(CPauseMenu& owner) : CStatePage(owner, &CQuestPage::HandleInput)
{
    owner.SetInfoText(LookupText("info_PM_Quest"));
    const QuestPageTexts texts = ReadQuestPageTexts(owner.GetPlayer());
    const std::int32_t x = bren::CenterOffset(640, kQuestWidth);
    title_.reset(new CGuiLabel(x, bren::CenterOffset(480, kQuestWidth), kQuestWidth, kQuestTitleHeight, texts.title));
    // The body is placed from the title's position and height, so the title must exist first. With
    // a title 32 high the block is 32 + 4 + 220 = 256, the same height the title's y was centred
    // for.
    body_.reset(new CGuiLabel(x, title_->GetY() + title_->GetHeight() + 4, kQuestWidth, 252 - title_->GetHeight(),
                              texts.body));
    body_->centreX = false;
    body_->centreY = false;
    title_->SetActive(true);
    body_->SetActive(true);
    AddHandle(title_);
    AddHandle(body_);
}

CQuestPage::~CQuestPage() = default;

void CQuestPage::HandleInput()
{
    // There is nothing to choose here, so decide closes the page just as cancel does.
    if (CommandBits() & (0x10 | 0x20)) {
        PlaySe(kSeBack);
        Close();
    }
}

// ---------------------------------------------------------------------------------------------

CImportantPage::CImportantPage(CPauseMenu& owner) : CStatePage(owner, &CImportantPage::HandleInput)
{
    owner.SetInfoText(LookupText("info_PM_Important"));
    bren::ref_object<CGuiLabel> label(new CGuiLabel(0, 0, 476, 0, ""));
    // The height must be known before the next line, which sets the label against the bottom of
    // the 480-line screen.
    label->SetContentHeight(84);
    label->SetPosition(bren::CenterOffset(640, label->GetWidth()), 480 - label->GetHeight());
    label->centreX = false;
    label->centreY = false;
    label->SetActive(true);
    // The label has to be added before the view: GetDescription takes the first widget and GetView
    // the last. Another widget added after the view would break GetView's cast.
    AddHandle(label);

    CPlayerBase& player = owner.GetPlayer();
    bren::ref_object<CGuiListView> view(
        new CGuiListView(new CItemSlotRow(&player, ItemRef()), true, true, 0, 0, 256, 320));
    // Centres the list between the menu's 32-high info line and the description. With a label 100
    // high and a view 320 high, y is 14 + 32 = 46 and the list ends at 366, above the label's top
    // at 380.
    view->SetPosition(bren::CenterOffset(640, view->GetWidth()),
                      bren::CenterOffset(448 - label->GetHeight(), view->GetHeight()) + 32);
    view->SetActive(true);
    // Without a store the view gets no list, and UpdateDescription then leaves the label empty.
    if (bren::ref_object<CItemListBase> store = player.GetItemStore("important", false); !store.empty())
        view->SetItemList(ItemListRef(store->Shelf(0, 255), false)); // the player keeps the list
    AddHandle(view);
    UpdateDescription();
}

CImportantPage::~CImportantPage() = default;

CGuiLabel& CImportantPage::GetDescription() const { return dynamic_cast<CGuiLabel&>(GetWidgetAt(0)); }

CGuiListView& CImportantPage::GetView() const { return dynamic_cast<CGuiListView&>(GetWidgetAt(-1)); }

void CImportantPage::UpdateDescription()
{
    CGuiListView& view = GetView();
    // With no current item the label keeps its text.
    if (view.IsEmpty())
        return;
    const ItemRef item = view.GetEntry(-1);
    if (item.empty())
        return;
    std::string text = item->GetName();
    // The remark follows the name on the same line; the description comes after a blank line.
    if (!CanUseItem(item, GetOwner().GetPlayer()))
        text += LookupText("bad_condition");
    // Mended: an item of another kind has no description record; its name stands alone.
    const CImportantItemRecord* record = item->AsImportantItem();
    text += "\n\n" + (record ? record->description : std::string());
    GetDescription().SetText(text);
}

void CImportantPage::HandleInput()
{
    // Decide has no branch of its own: items are read here, not used.
    const std::uint32_t bits = CommandBits();
    if (bits & 0x20) {
        PlaySe(kSeBack);
        Close();
        return;
    }
    if (GetView().HandleCursorKeys(bits, true)) {
        UpdateDescription();
        PlaySe(kSeCursor);
    }
}

// ---------------------------------------------------------------------------------------------

CMapPage::CMapPage(CPauseMenu& owner, const bren::ref_object<bren::ITask>& handle, CMapInfoTask& task)
    : CStatePage(owner, &CMapPage::WaitForMap), handle_(handle), task_(&task)
{
}

// handle_ is released only after this body has run, so task_ still points to a live task here.
CMapPage::~CMapPage()
{
    // The task may stay listed a frame longer than the menu.
    task_->Detach();
}

void CMapPage::WaitForMap()
{
    // The task has told the menu itself: no Finish here.
    if (task_->IsDone())
        runningState = nullptr;
}

} // namespace thv
