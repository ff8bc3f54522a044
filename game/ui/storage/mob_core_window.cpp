/*
 * Runs a list of mob cores with two ways to edit the current one, each as its own input state.
 * OnList either opens the key dialog, whose widgets belong to the window from the start but stay
 * invisible and inactive, or creates the AI editor. While the editor exists, OnAiEditor forwards
 * updates to it and Draw paints it after the window's own widgets; once it finishes, the list page
 * fades back in. Both edits reach the cores themselves, because the list holds references to the
 * same items as the bag and the depot.
 */
#include "game/ui/storage/mob_core_window.h"

#include <algorithm>

#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/gfx/d3d8_device.h"
#include "game/app/game_data.h"
#include "game/item/mob_core.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/world/ai/aiml.h"

namespace thv {

namespace {

constexpr std::int32_t kListHeight = 256;
constexpr std::int32_t kKeyBoxWidth = 288;
constexpr std::int32_t kKeyBoxHeight = 64;
constexpr std::int32_t kButtonWidth = 128;
constexpr std::int32_t kButtonHeight = 32;

// Gives null for an empty reference and for items that are no mob core. The const_cast is there
// because the reference hands out a const item, while the window has to change the core's key and
// rules.
CMobCore* AsCore(const ItemRef& item)
{
    return item && item->AsMobCore() ? dynamic_cast<CMobCore*>(const_cast<CItem*>(item.get())) : nullptr;
}

// A rule is a scheme with a condition or a command: the bare scheme an enemy's own definition
// may carry is none.
bool HasRules(CMobCore& core)
{
    // A core without any definition counts as having no rules.
    const bren::ref_object<CAiml> ai = core.GetAiDefinition();
    return ai && ai->CountRulePoints() > 0;
}

// The edit window follows the device window's keyboard; none where no device was made.
HWND DeviceWindow()
{
    // The device object can be reached before a device has been made, so its builder is tested
    // before the window is asked for.
    bren::CD3D8& device = bren::CD3D8::GetInstance();
    return device.builder ? device.GetDeviceWindow() : nullptr;
}

} // namespace

// ---- rows and the list ----

ListItemRef CMobCoreItem::Create(CPlayerBase* player) { return ListItemRef(new CMobCoreItem(player, ItemRef())); }

// The new row shares the player but has no item, and Refresh leaves such a row as the base class
// drew it.
ListItemRef CMobCoreItem::Clone() const { return Create(GetPlayer()); }

void CMobCoreItem::Refresh()
{
    CItemSlotRow::Refresh();
    CMobCore* core = AsCore(GetItem());
    if (core == nullptr)
        return;
    // A core without a key keeps the text of the base row. With one, a name of 8 characters gets
    // 12 blanks before the key; a name over 20 characters is not cut and moves the key to the
    // right.
    if (!core->GetKey().empty())
        TextSprite().SetText(
            bren::FormatString("%-20s%s", core->GetName().c_str(), core->GetKey().c_str()));
    // White is set explicitly too, so a row that was light blue turns back once its core has no
    // rules left.
    textColour_ = HasRules(*core) ? kWithRules : kWhite;
    TextSprite().SetRgb(textColour_, -1);
}

// Adds to whatever the target already holds, in the source's order, and shares the items instead
// of copying them. The kind is tested first because the rules test needs a core.
void AddMobCores(const CItemList& source, CItemList& target, bool rulesOnly, const MobCoreTest* accept)
{
    for (const ItemRef& item : source.GetEntries()) {
        CMobCore* core = AsCore(item);
        if (core == nullptr)
            continue;
        if (rulesOnly && !HasRules(*core))
            continue;
        // Both a null pointer and an empty function mean no test; calling an empty std::function
        // would throw.
        if (accept != nullptr && *accept && !(*accept)(item))
            continue;
        target.Append(item);
    }
}

void BuildMobCoreList(CPlayerBase& player, CGuiListView& list, const MobCoreTest* accept)
{
    CHero& hero = player.GetActiveHero();
    CItemList cores;
    // The presence of the pointer alone turns the rules filter on, even if the function it points
    // to is empty.
    const bool rulesOnly = accept != nullptr;
    // A bag container that is no CItemList adds nothing. The depot shelf below may be missing as
    // well, and the list is then built from what remains.
    if (const auto* bag = dynamic_cast<const CItemList*>(&hero.GetContainer(kContainerItem)))
        AddMobCores(*bag, cores, rulesOnly, accept);
    if (const CItemList* shelf = hero.GetContainer(kContainerDepot).Shelf(ITEM_MOBCORE, 255))
        AddMobCores(*shelf, cores, rulesOnly, accept);
    std::vector<ItemRef> sorted(cores.GetEntries().begin(), cores.GetEntries().end());
    // Stability keeps the bag's cores ahead of the depot's for equal keys. Keys 5, 2 from the bag
    // and 5, 1 from the depot become 1, 2, 5 of the bag, 5 of the depot.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ItemRef& a, const ItemRef& b) { return a->GetSortKey() < b->GetSortKey(); });
    // The view gets a list of its own, so sorting leaves the order in the bag and the depot alone.
    // It is a snapshot: items added to either later show up after another call.
    ItemListRef model(new CItemList());
    for (const ItemRef& item : sorted)
        model->Append(item);
    list.SetItemList(model);
}

// ---- the window ----

CMobCoreEditWindow::CMobCoreEditWindow(CPlayerBase& player) : CScriptWindow(player)
{
    const std::string skin = GetDefaultWindowSkin();
    pageArrows_ = MakePageArrows();
    descriptionBox_ = MakeDescriptionBox();
    bren::ref_object<CGuiTickerLabel> ticker = MakeHelpTicker(LookupText("info_editmc"));
    const std::int32_t listX = WindowLayout::SingleColumnX();
    const std::int32_t listY = WindowLayout::ContentTop(kListHeight, pageArrows_->GetHeight());
    list_.reset(new CGuiListView(CMobCoreItem::Create(&player), true, true, listX, listY, WindowLayout::kColumnWidth,
                                 kListHeight, skin));

    // The dialog is laid over the list and centred on its height: 64 for the key box, 4 of gap, 32
    // for a button, 4 of gap and 32 for the other button, 136 in all. The button positions below
    // use the same sums, so change them together.
    const std::int32_t keyY = listY + bren::CenterOffset(kListHeight, kButtonHeight + kKeyBoxHeight + kButtonHeight + 8);
    keyBox_.reset(new CGuiTextBox(DeviceWindow(), bren::CenterOffset(640, kKeyBoxWidth), keyY, kKeyBoxWidth,
                                  kKeyBoxHeight, LookupText("mc_keyedit"), "large", skin));
    // The edit window and the box's layout take the same limit; they should stay in step.
    keyBox_->GetEditWindow().SetMaxLength(kKeyLimit);
    keyBox_->Layout(1, kKeyLimit, 6, 12);
    const std::int32_t buttonX = bren::CenterOffset(640, kButtonWidth);
    agree_.reset(new CGuiButton(buttonX, keyY + kKeyBoxHeight + 4, kButtonWidth, kButtonHeight, LookupText("agree"),
                                "large", skin));
    cancel_.reset(new CGuiButton(buttonX, keyY + kKeyBoxHeight + kButtonHeight + 8, kButtonWidth, kButtonHeight,
                                 LookupText("cancel"), "large", skin));

    ticker->SetActive(true);
    descriptionBox_->SetActive(true);
    list_->SetActive(true);
    // The dialog's widgets join the window further down, so they need alpha 0 to stay unseen and
    // must be inactive to keep the focus away until OnList opens the dialog.
    for (CGuiWidget* w : {static_cast<CGuiWidget*>(keyBox_.get()), static_cast<CGuiWidget*>(agree_.get()),
                          static_cast<CGuiWidget*>(cancel_.get())}) {
        w->SetActive(false);
        w->SetAlpha(0);
    }

    // The two groups let a whole page fade at once and let the dialog find and move its focus. The
    // window holds the same widgets again through the loop below.
    listPage_.AddHandle(descriptionBox_);
    listPage_.AddHandle(pageArrows_);
    listPage_.AddHandle(ticker);
    listPage_.AddHandle(list_);
    keyDialog_.AddHandle(keyBox_);
    keyDialog_.AddHandle(agree_);
    keyDialog_.AddHandle(cancel_);
    for (const CSpriteHolder* group : {&listPage_, &keyDialog_})
        for (const auto& widget : group->GetWidgets())
            AddHandle(widget);

    // Without a test the list also shows cores that have no rules yet, which is needed to give
    // them some. The page arrows depend on the result, so they are set afterwards.
    BuildMobCoreList(player, *list_, nullptr);
    SetActiveFaded(*pageArrows_, !list_->IsEmpty());
    SetState(&CMobCoreEditWindow::OnList);
}

CMobCoreEditWindow::~CMobCoreEditWindow() = default;

bren::ref_object<CMobCoreEditWindow> CMobCoreEditWindow::Create(CPlayerBase& player)
{
    return bren::ref_object<CMobCoreEditWindow>(new CMobCoreEditWindow(player));
}

// Null when the list is empty or the row is of another type; the result goes straight to the
// pager, which the window also uses with no row to show.
CItemSlotRow* CMobCoreEditWindow::CurrentRow()
{
    return list_->IsEmpty() ? nullptr : dynamic_cast<CItemSlotRow*>(list_->GetItem(-1).pointer());
}

void CMobCoreEditWindow::OnList()
{
    const std::uint32_t bits = ReadMenuCommands();
    if (bits & kCommandConfirm) {
        if (list_->IsEmpty()) {
            Refuse();
            return;
        }
        const ItemRef item = list_->GetEntry(-1);
        CMobCore* core = AsCore(item);
        // The editor works on the core's own definition: its edits stay with the item.
        aiEditor_ = CAiEditWindow::Create(GetPlayer(), core ? core->GetAiDefinition() : bren::ref_object<CAiml>(),
                                          BuildItemInfoText(item, &GetPlayer()));
        PlaySe(kSeAccept);
        // The list page stays faded out while the editor runs; OnAiEditor brings it back.
        listPage_.BroadcastFade(0, 4);
        SetState(&CMobCoreEditWindow::OnAiEditor);
    } else if (bits & kCommandThird) {
        if (list_->IsEmpty()) {
            Refuse();
            return;
        }
        keyDialog_.BroadcastFade(255, 4);
        const CMobCore* core = AsCore(list_->GetEntry(-1));
        // The dialog starts from the core's present key each time, so text left over from a
        // cancelled edit does not return.
        keyBox_->GetEditWindow().SetText(core ? core->GetKey() : std::string());
        keyBox_->SetActive(true);
        keyBox_->SetInputDevice(&GetInput());
        // With the list inactive its current row stays put, so the core whose key was loaded is
        // the one that agreeing changes.
        list_->SetActive(false);
        PlaySe(kSeAccept);
        SetState(&CMobCoreEditWindow::OnKeyDialog);
    } else if (bits & kCommandCancel) {
        BeginClose();
        // Ends a running edit of the key box before the window goes away.
        keyBox_->RaiseEvent(CGuiTextBox::EVENT_END_EDIT);
    } else if (bits & (kCommandPageBack | kCommandPageForward)) {
        // Paging needs a row. Cursor moves further down leave the pager alone, so the chosen page
        // number carries over to the next row.
        if (!list_->IsEmpty())
            pager_.Turn(bits, CDescriptionPager::PageCount(CurrentRow()), *pageArrows_);
    } else if (!list_->IsEmpty() && list_->HandleCursorKeys(bits, true)) {
        PlaySe(kSeCursor);
    }
}

void CMobCoreEditWindow::OnKeyDialog()
{
    const std::uint32_t bits = ReadCommands();
    CGuiWidget* focus = keyDialog_.GetActiveWidget();
    if (bits & kCommandConfirm) {
        // Confirming on the key box does not close the dialog: the box handles the press itself,
        // and its result just picks the sound.
        if (focus == keyBox_.get()) {
            PlaySe(keyBox_->CheckEnter() ? kSePickUp : kSeDrop);
        } else if (focus == agree_.get()) {
            // The one place where the typed text reaches the core. It is read before
            // CloseKeyDialog ends the edit; cancelling skips this step, so the old key remains.
            if (CMobCore* core = AsCore(list_->GetEntry(-1)))
                core->SetKey(keyBox_->GetEditWindow().GetBuffer().GetText());
            PlaySe(kSeAccept);
            CloseKeyDialog();
        } else if (focus == cancel_.get()) {
            PlaySe(kSeBack);
            CloseKeyDialog();
        }
    } else if (bits & kCommandCancel) {
        PlaySe(kSeBack);
        CloseKeyDialog();
    } else if (keyDialog_.MoveActiveInList(bits, true)) {
        PlaySe(kSeCursor);
    }
}

// Shared by agreeing and cancelling, so it must not store anything itself.
void CMobCoreEditWindow::CloseKeyDialog()
{
    keyBox_->RaiseEvent(CGuiTextBox::EVENT_END_EDIT);
    for (const auto& widget : keyDialog_.GetWidgets()) {
        auto* w = static_cast<CGuiWidget*>(widget.get());
        // Each widget is switched off, not just the key box, because the focus may have moved to a
        // button. OnList activates the key box alone when the dialog opens again, and a button
        // still active would compete with it for the focus.
        w->SetActive(false);
        w->FadeTo(0, 4);
    }
    list_->SetActive(true);
    SetState(&CMobCoreEditWindow::OnList);
}

void CMobCoreEditWindow::OnAiEditor()
{
    // Without an editor there is nothing to wait for, so the state falls back to the list.
    if (aiEditor_.empty()) {
        SetState(&CMobCoreEditWindow::OnList);
        return;
    }
    aiEditor_->Update();
    if (!aiEditor_->IsFinished())
        return;
    // The press that closed the editor must not act here too.
    GetInput().Fill(128, 128, 0xFFFF);
    // Dropping the reference also stops Draw from painting the editor.
    aiEditor_.release();
    listPage_.BroadcastFade(255, 4);
    SetState(&CMobCoreEditWindow::OnList);
}

// The editor comes second so that it lies on top of the window's own widgets.
void CMobCoreEditWindow::Draw(std::int32_t x, std::int32_t y)
{
    CScriptWindow::Draw(x, y);
    if (!aiEditor_.empty())
        aiEditor_->Draw(x, y);
}

void CMobCoreEditWindow::DrawOverlays()
{
    // Left out in other states, so the description is not painted underneath the AI editor.
    if (IsState(&CMobCoreEditWindow::OnList) || IsState(&CMobCoreEditWindow::OnKeyDialog))
        pager_.DrawKeepingIndex(CurrentRow(), *descriptionBox_);
}

} // namespace thv
