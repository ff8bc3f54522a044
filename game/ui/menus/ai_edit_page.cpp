/*
 * Lets the player pick one of the active hero's partners and edit that partner's AI rules. The
 * constructor fills the list and places the header and list; HandleInput then serves as the page's
 * state until a confirm finds both a hero and its roster entry. That confirm sets entry_ and
 * editor_ together and hands over to WaitForEditor, which relies on both. When the editor
 * finishes, the partner's brain is rebuilt and the page closes.
 */
#include "game/ui/menus/ai_edit_page.h"

#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/item/core_panels.h"
#include "game/player/player.h"
#include "game/player/roster_entry.h"
#include "game/ui/menus/pause_menu.h"
#include "game/world/characters/partner.h"

namespace thv {

namespace {

// Null for an empty list as well as for a row of another type, so callers need to test just the
// pointer.
CAiEditRow* RowAt(CGuiList& list, std::int32_t i)
{
    return list.IsEmpty() ? nullptr : dynamic_cast<CAiEditRow*>(list.GetItem(i).get());
}

} // namespace

std::vector<std::string> HeroSummaryLines(CHero& hero)
{
    std::vector<std::string> lines{bren::FormatString("%s  Lv %d", JobName(hero.GetJob()).c_str(),
                                                      static_cast<int>(hero.GetEffectiveJobLevel()))};
    // An empty part still adds a line, the dash line, so the result has three lines whatever the
    // hero wears.
    for (std::uint8_t part : {80, 90}) {
        const ItemRef worn = hero.GetEquipped(part);
        lines.push_back(worn.empty() ? GetDashLine() : worn->GetName());
    }
    return lines;
}

CAiEditPage::CAiEditPage(CPauseMenu& owner)
    : CStatePage(owner, &CAiEditPage::HandleInput), header_(new CGuiLabel(0, 0, 256, 32, LookupText("aiedit_header"))),
      list_(new CGuiList(false, true, 0, 0, 0, 0))
{
    CPlayerBase& player = owner.GetPlayer();
    if (!player.GetActiveHeroRef().empty()) {
        for (const RosterRef& entry : player.GetActiveHero().GetPartnerList()) {
            if (entry.empty() || !IsHeroNotSummon(entry->GetKinds()))
                continue;
            std::int32_t id = 0;
            // A source that is no number still gets its row, but with kNoHero, which HandleInput
            // refuses on confirm.
            if (!bren::ParseInt(entry->GetSource().c_str(), id))
                id = CAiEditRow::kNoHero;
            list_->AppendItem(ListItemRef(new CAiEditRow(entry->GetName(), id)));
        }
    }
    header_->SetActive(true);
    AddHandle(header_);
    // Has to follow the appended rows and come before the height is read for centring.
    list_->SizeToContent();
    list_->SetActive(true);
    AddHandle(list_);
    // Header, a gap of 4 and the list are centred as one block: heights of 32 and 100 make a block
    // of 136.
    const std::int32_t top = bren::CenterOffset(480, header_->GetHeight() + list_->GetHeight() + 4);
    header_->SetPosition(bren::CenterOffset(640, header_->GetWidth()), top);
    list_->SetPosition(bren::CenterOffset(640, list_->GetWidth()), top + header_->GetHeight() + 4);
}

CAiEditPage::~CAiEditPage() = default;

void CAiEditPage::Render()
{
    CPauseMenuPage::Render();
    // Drawn after the page, so the editor lies over it; editor_ stays set when finished, hence the
    // second test.
    if (!editor_.empty() && !editor_->IsFinished())
        editor_->Draw(0, 0);
}

void CAiEditPage::HandleInput()
{
    const std::uint32_t bits = CommandBits();
    if (!(bits & 0x10)) {
        if (bits & 0x20) {
            Close();
            PlaySe(kSeBack);
        } else if (list_->HandleCursorKeys(bits, true)) {
            PlaySe(kSeCursor);
        }
        return;
    }
    // Mended: the hero is looked up before anything fades, so a refused confirm leaves the page
    // as it was (an empty list and a key that is no number are refused the same way).
    auto* player = dynamic_cast<CPlayer*>(&GetOwner().GetPlayer());
    const CAiEditRow* row = RowAt(*list_, list_->GetCurrentIndex());
    const bren::ref_object<CHero> hero =
        player && row && row->GetId() != CAiEditRow::kNoHero ? player->FindHero(row->GetId()) : bren::ref_object<CHero>();
    RosterRef entry;
    // The row keeps just an id, so the entry is searched for again with the constructor's filter;
    // if it has left the partner list since, entry stays empty and the confirm is refused.
    if (!hero.empty())
        for (const RosterRef& e : player->GetActiveHero().GetPartnerList())
            if (!e.empty() && IsHeroNotSummon(e->GetKinds()) && ParseHeroRef(e->GetSource()) == hero->GetId()) {
                entry = e;
                break;
            }
    if (entry.empty()) {
        PlaySe(kSeRefused);
        return;
    }
    header_->FadeTo(0, 4);
    list_->FadeTo(0, 4);
    GetOwner().FadeInfoLine(0, 4);
    // Kept for WaitForEditor, which needs the entry's character once the editor is done.
    entry_ = entry;
    const bren::ref_object<CCharacter> character = entry_->GetCharacter();
    std::vector<InfoPanelRef> lines{
        InfoPanelRef(new CPartnerStatsInfoLine(player, hero, character)),
        InfoPanelRef(new CHeroEquipmentPanel(player, hero, character)),
        InfoPanelRef(new CTextColumnsPanel(player, hero->GetName(), {HeroSummaryLines(*hero)})),
    };
    editor_ = CAiEditWindow::Create(*player, hero->BuildPartnerAi(), std::move(lines));
    PlaySe(kSeAccept);
    runningState = &CAiEditPage::WaitForEditor;
}

void CAiEditPage::WaitForEditor()
{
    editor_->Update();
    if (!editor_->IsFinished())
        return;
    // The rules may have changed: the partner thinks anew, edited or not.
    {
        const bren::ref_object<CCharacter> character = entry_->GetCharacter();
        if (auto* partner = dynamic_cast<CPartner*>(character.get()))
            partner->RebuildBrain();
    }
    entry_.release();
    GetOwner().FadeInfoLine(255, 4);
    Close();
}

} // namespace thv
