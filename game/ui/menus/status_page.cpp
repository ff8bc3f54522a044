/*
 * Draws the hero's figures as runs of text and switches the pause menu between that panel and two
 * skill windows. The drawing functions know nothing of the screen: they hand positioned, coloured
 * text to a sink, and DrawHeroStatus gathers the numbers from the hero and the character's
 * parameter block and lays out the rows. CHeroStatusPanel supplies a sink over its label's text
 * sprite at draw time. CStatusPage holds the three tabs: HandleInput reads the active one, shows
 * its neighbour and hides the old one through ShowTab, while Update and Render pass their calls on
 * to the skill windows by hand.
 */
#include "game/ui/menus/status_page.h"

#include <cstdlib>

#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/item/item_stats.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/ui/menus/pause_menu.h"
#include "game/world/characters/character.h"
#include "game/world/combat/param_block.h"

namespace thv {

namespace {

// Index i goes with the flag kStatStr << i, and in the element names below with kResistFire << i
// and kElementFire << i, so both arrays must keep the order of the bits.
constexpr const char* kBaseStatNames[] = {"Str", "Dex", "Vit", "Int", "Con", "Men"};
constexpr const char* kElementNames[] = {"fire", "water", "wind", "soil", "light", "dark"};
// The equipment slots that count towards the bonus column; an item worn in another slot adds
// nothing there.
constexpr std::uint8_t kBonusSlots[] = {80, 90, 30, 40, 50};
constexpr std::int32_t kTabFrames = 4;

// Draws through the panel's own text sprite.
class CSpriteSink : public CStatusTextSink {
public:
    CSpriteSink(bren::CTextSprite& sprite, std::uint8_t alpha) : sprite_(sprite), alpha_(alpha) {}
    void Put(const CStatusText& t) override
    {
        // The runs share one sprite, so the colour is set on all four corners for each run; a
        // corner left out would keep the colour of the run before.
        for (int corner = 0; corner < 4; ++corner)
            sprite_.SetRgb(t.colour, corner);
        sprite_.SetText(t.text);
        sprite_.DrawFaded(static_cast<float>(t.x), static_cast<float>(t.y), alpha_, 14, nullptr, true);
    }

private:
    bren::CTextSprite& sprite_;
    std::uint8_t alpha_;
};

// Prints the name in 11 columns, an opening bracket, and the closing bracket right-aligned in 13
// more, 25 columns in all. Later runs are drawn into the gap: at 6 pixels a column the bracket
// opens at x + 66, the values start at x + 72 and x + 108 with up to 6 columns each, and the
// closing bracket stands at x + 144.
void PutLabelColumn(CStatusTextSink& sink, std::int32_t x, std::int32_t y, const std::string& name)
{
    sink.Put({x, y, kStatWhite, bren::FormatString("%-11s(%*s", name.c_str(), 13, ")")});
}

} // namespace

void DrawSignedValue(CStatusTextSink& sink, std::int32_t x, std::int32_t y, std::int32_t value, char unit,
                     bool signedDisplay, std::int32_t limit)
{
    std::int32_t v = value;
    if (limit >= 0)
        v = std::max(-limit, std::min(limit, v));
    std::uint32_t colour = kStatWhite;
    std::string sign;
    if (v < 0) {
        colour = kStatNegative;
        sign = "-";
    } else if (v > 0) {
        // The clamp has already run, so v is at most the limit: with limit 100 a value of 130
        // arrives as 100 and takes the limit colour. A loss clamped to -100 keeps the negative
        // colour.
        colour = limit < 0 || v < limit ? kStatPositive : kStatAtLimit;
        sign = "+";
    }
    std::int32_t width = 6;
    // Without signed display the sign is a run of its own and the digits follow one column further
    // right: 25 with '%' puts "+" at x and "  25%" at x + 6. With signed display a minus stands
    // next to the digits, and a gain shows by its colour alone.
    if (!signedDisplay) {
        v = std::abs(v);
        width = 5;
        if (v != 0) {
            sink.Put({x, y, colour, sign});
            x += 6;
        }
    }
    const std::string number = unit == ' ' ? bren::FormatString("%4d", v) : bren::FormatString("%4d%c", v, unit);
    sink.Put({x, y, colour, bren::FormatString("%*s", width, number.c_str())});
}

// 21 columns of label and 4 of number give the same 25 columns as a bracketed line, so the right
// edges agree.
void DrawStatusValueLine(CStatusTextSink& sink, std::int32_t x, std::int32_t y, std::int32_t full,
                         const std::string& key)
{
    sink.Put({x, y, kStatWhite, bren::FormatString("%-21s%4d", LookupText(key).c_str(), full)});
}

// The effective value stands before the bracket, the base value and the equipment bonus inside it.
// The base has no limit, but the bonus stops at 100, so 120 is shown as +100% in the limit colour.
void DrawBaseStatLine(CStatusTextSink& sink, std::int32_t x, std::int32_t y, std::int32_t base, std::int32_t full,
                      std::int32_t bonus, const std::string& name)
{
    PutLabelColumn(sink, x, y, name);
    const std::uint32_t colour = full > 0 ? kStatPositive : full < 0 ? kStatNegative : kStatWhite;
    sink.Put({x + 36, y, colour, bren::FormatString("%4d", full)});
    DrawSignedValue(sink, x + 72, y, base, ' ', true, -1);
    DrawSignedValue(sink, x + 108, y, bonus, '%', false, 100);
}

// The limit is applied to the three numbers separately, after the subtraction, so they need not
// add up: base 80 and full 130 with limit 100 show 100%, 80% and +50%.
void DrawAttributeLine(CStatusTextSink& sink, std::int32_t x, std::int32_t y, std::int32_t base, std::int32_t full,
                       const std::string& label, std::int32_t limit)
{
    PutLabelColumn(sink, x, y, label);
    DrawSignedValue(sink, x + 30, y, full, '%', true, limit);
    DrawSignedValue(sink, x + 72, y, base, '%', true, limit);
    DrawSignedValue(sink, x + 108, y, full - base, '%', false, limit);
}

// Sums base plus bonus of the six base-stat entries over the items in kBonusSlots. Empty slots and
// items that are not a CStatItem are passed over, so a hero without such equipment gets six zeros.
std::array<std::int32_t, 6> EquipmentStatBonus(const CHero& hero)
{
    std::array<std::int32_t, 6> bonus{};
    for (std::uint8_t slot : kBonusSlots) {
        const ItemRef item = hero.GetEquipped(slot);
        const auto* stats = item.empty() ? nullptr : dynamic_cast<const CStatItem*>(item.get());
        if (!stats)
            continue;
        for (std::size_t i = 0; i < bonus.size(); ++i) {
            const CItemStatEntry& entry = EntryForFlagBit(stats->GetStats(), kStatStr << i);
            bonus[i] += entry.base + entry.bonus;
        }
    }
    return bonus;
}

// Rows are 14 pixels high and the last starts at y + 294, so the text ends at 308; the right
// column starts at 162 and its 25 columns end at 312. CStatusPage gives the panel exactly this
// content size, so a change to the layout has to be made there too.
void DrawHeroStatus(CStatusTextSink& sink, CHero& hero, std::int32_t x, std::int32_t y)
{
    sink.Put({x, y, kStatWhite,
              bren::FormatString("%-20sLv%3d", JobName(hero.GetJob()).c_str(),
                                 static_cast<int>(static_cast<std::uint8_t>(hero.GetEffectiveJobLevel())))});
    CCharacter* character = hero.GetCharacter();
    // Without a character there is no parameter block to read; the job, experience and money lines
    // are still drawn at their usual places.
    if (character) {
        CParamBlock& params = character->GetParamBlock();
        CParamSlot& hp = params.GetSlot(kStatHp);
        sink.Put({x, y + 14, kStatWhite, bren::FormatString("%-16s%4d/%4d", "HP/MaxHP", hp.current, hp.GetEffective())});
        DrawStatusValueLine(sink, x, y + 42, params.GetEffective(kStatPhysicalAtk), "physical_atk");
        DrawStatusValueLine(sink, x + 162, y + 42, params.GetEffective(kStatPhysicalDef), "physical_def");
        DrawStatusValueLine(sink, x, y + 56, params.GetEffective(kStatMagicAtk), "magic_atk");
        DrawStatusValueLine(sink, x + 162, y + 56, params.GetEffective(kStatMagicDef), "magic_def");
        const std::array<std::int32_t, 6> bonus = EquipmentStatBonus(hero);
        for (std::int32_t i = 0; i < 6; ++i) {
            const std::int32_t row = 14 * i;
            CParamSlot& stat = params.GetSlot(kStatStr << i);
            DrawBaseStatLine(sink, x, y + 84 + row, stat.base, stat.GetEffective(), bonus[i], kBaseStatNames[i]);
            const std::string element = kElementNames[i];
            struct Column {
                std::int32_t dx, dy;
                std::uint32_t flag;
                std::string key;
            };
            // For i = 1 these are "atrib_rwater" at y + 98 on the right, "atrib_water" at y + 196
            // on the left and "atrib_mob2" at y + 196 on the right.
            const Column columns[] = {{162, 84, kResistFire << i, "atrib_r" + element},
                                      {0, 182, kElementFire << i, "atrib_" + element},
                                      {162, 182, kMob1 << i, bren::FormatString("atrib_mob%d", i + 1)}};
            for (const Column& c : columns) {
                CParamSlot& slot = params.GetSlot(c.flag);
                DrawAttributeLine(sink, x + c.dx, y + c.dy + row, slot.base, slot.GetEffective(), LookupText(c.key),
                                  100);
            }
        }
    }
    sink.Put({x, y + 280, kStatWhite, bren::FormatString("%-16s%s", "Exp", hero.FormatJobExp().c_str())});
    sink.Put({x, y + 294, kStatWhite,
              bren::FormatString("%-16s%9d%s", LookupText("fundage").c_str(), static_cast<int>(hero.GetMoney()),
                                 LookupText("currency").c_str())});
}

// ---------------------------------------------------------------------------------------------

CHeroStatusPanel::CHeroStatusPanel(CHero* hero) : CGuiLabel(0, 0, 0, 0, ""), hero_(hero) {}

void CHeroStatusPanel::DrawContent()
{
    CGuiLabel::DrawContent();
    const std::uint8_t alpha = GetDrawAlpha();
    if (alpha == 0 || !hero_)
        return;
    RECT inner{};
    GetContentRect(inner);
    CSpriteSink sink(GetTextSprite(), alpha);
    DrawHeroStatus(sink, *hero_, inner.left, inner.top);
    // The sink borrowed the label's own sprite, which now holds the money line. White and an empty
    // text keep that line out of the label's next drawing.
    for (int corner = 0; corner < 4; ++corner)
        GetTextSprite().SetRgb(kStatWhite, corner);
    GetTextSprite().SetText(std::string());
}

// ---------------------------------------------------------------------------------------------

CStatusPage::CStatusPage(CPauseMenu& owner)
    : CStatePage(owner, &CStatusPage::HandleInput), arrows_(0, 0, 512, GetDefaultWindowSkin()),
      nameLabel_(0, 0, 0, 0, ""), jobSkills_(CJobSkillWindow::Create(owner.GetPlayer(), true)),
      passives_(CPassiveWindow::Create(owner.GetPlayer(), true))
{
    CPlayerBase& player = owner.GetPlayer();
    // The panel keeps this plain pointer for its whole life, so the hero must outlive the page,
    // and a later change of the active hero does not reach it. With no active hero the name stays
    // empty and the panel draws no figures.
    CHero* hero = player.GetActiveHeroRef().empty() ? nullptr : &player.GetActiveHero();
    nameLabel_.SetSize(256, 32);
    nameLabel_.SetText(hero ? hero->GetName() : std::string());
    nameLabel_.SetPosition(bren::CenterOffset(640, nameLabel_.GetWidth()), 36);
    nameLabel_.SetActive(true);
    Add(&nameLabel_);
    arrows_.SetPosition(bren::CenterOffset(640, arrows_.GetWidth()), bren::CenterOffset(480, arrows_.GetHeight()));
    arrows_.SetActive(true);
    Add(&arrows_);
    panel_.reset(new CHeroStatusPanel(hero));
    panel_->SetContentSize(312, 308);
    // Placed from the name label's final position and height, so the label has to be sized and
    // positioned first.
    panel_->SetPosition(bren::CenterOffset(640, panel_->GetWidth()), nameLabel_.GetY() + nameLabel_.GetHeight() + 4);
    panel_->SetActive(true);
    AddHandle(panel_);
    owner.SetInfoText(LookupText("info_status_status"));
}

CStatusPage::~CStatusPage() = default;

// The status panel is asked first and 'p' is the fallback, so the answer is clear only while one
// tab is active. HandleInput therefore reads it before it calls ShowTab.
char CStatusPage::GetCurrentTab() const
{
    if (panel_->IsActive())
        return 's';
    return jobSkills_->IsTabActive() ? 'j' : 'p';
}

void CStatusPage::ShowTab(char tab, bool on)
{
    const char* name = nullptr;
    switch (tab) {
    case 's':
        panel_->SetActive(on);
        panel_->FadeTo(on ? 255 : 0, kTabFrames);
        name = "status";
        break;
    case 'j':
        jobSkills_->SetTabActive(on);
        name = "jobskill";
        break;
    case 'p':
        passives_->SetTabActive(on);
        name = "passive";
        break;
    default:
        return;
    }
    // Hiding a tab leaves the info text alone, which lets HandleInput show the new tab first and
    // hide the old one afterwards without losing the new text.
    if (on)
        GetOwner().SetInfoText(LookupText(std::string("info_status_") + name));
}

void CStatusPage::HandleInput()
{
    std::uint32_t bits = CommandBits();
    // Page buttons held past the threshold of 10 count like fresh presses, so holding one keeps
    // turning the tabs.
    bits |= GetInput().GetHeldPadButtons(10) & 0x600u;
    if ((bits & 0x20) || GetInput().IsKeyTriggered(113, true)) {
        PlaySe(kSeBack);
        Close();
        // The skill windows were not added to the page's widgets in the constructor, so they are
        // switched off here themselves and not left to the broadcast below.
        if (passives_->IsTabActive())
            ShowTab('p', false);
        if (jobSkills_->IsTabActive())
            ShowTab('j', false);
        BroadcastEvent(CGuiWidget::EVENT_HIDE);
        return;
    }
    // A page button pressed while the status panel is still fading is dropped, not queued.
    if (!panel_->IsFadeDone() || !(bits & 0x600u))
        return;
    // Bit 0x200 goes back and 0x400 goes forward; with both set, back wins. The tabs form a ring
    // s, j, p: back from 's' gives 'p', and forward from 'p' gives 's'.
    const bool back = (bits & 0x200u) != 0;
    const char current = GetCurrentTab();
    char next = 's';
    switch (current) {
    case 's':
        next = back ? 'p' : 'j';
        break;
    case 'j':
        next = back ? 's' : 'p';
        break;
    default:
        next = back ? 'j' : 's';
        break;
    }
    ShowTab(next, true);
    ShowTab(current, false);
    arrows_.RaiseEvent(back ? CGuiPageArrows::EVENT_PREVIOUS : CGuiPageArrows::EVENT_NEXT);
    PlaySe(kSeCursor);
}

// Both windows are updated whichever tab is shown, since the base class has not been given them as
// widgets.
void CStatusPage::Update()
{
    CStatePage::Update();
    passives_->Update();
    jobSkills_->Update();
}

void CStatusPage::Render()
{
    BroadcastEvent(CGuiWidget::EVENT_DRAW);
    // After the first broadcast the active tab is drawn ahead of the other two, so whatever those
    // still show lies over it.
    if (passives_->IsTabActive()) {
        passives_->Draw(0, 0);
        BroadcastEvent(CGuiWidget::EVENT_DRAW);
        jobSkills_->Draw(0, 0);
    } else if (jobSkills_->IsTabActive()) {
        jobSkills_->Draw(0, 0);
        passives_->Draw(0, 0);
        BroadcastEvent(CGuiWidget::EVENT_DRAW);
    } else {
        BroadcastEvent(CGuiWidget::EVENT_DRAW);
        jobSkills_->Draw(0, 0);
        passives_->Draw(0, 0);
    }
}

} // namespace thv
