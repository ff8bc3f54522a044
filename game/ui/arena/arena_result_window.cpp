/*
 * Turns the hit points left after a fight into scores, shows them with winner, loser or draw
 * emblems and hands out what a won battle brings. ReadArenaFightRecord collects the hit points;
 * the window's constructor builds the panels, compares their totals and calls HandOut if group 1
 * has won and no further round follows. Step then only leads the player from the scores to the
 * rewards by key presses. The rewards are therefore granted while the window is being built,
 * before any key is read.
 */
#include "game/ui/arena/arena_result_window.h"

#include <algorithm>
#include <climits>

#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/player/hero.h"
#include "game/player/player.h"

namespace thv {

namespace {

constexpr std::int32_t kPanelY = (480 - 224) / 2 + 64;
constexpr std::int32_t kEmblemWidth = 256;
constexpr std::int32_t kEmblemHeight = 64;
constexpr std::int32_t kFadeFrames = 4;
constexpr std::uint32_t kAnyKey = kCommandConfirm | kCommandCancel | kCommandThird;

} // namespace

ArenaFightRecord ReadArenaFightRecord(const std::map<std::int32_t, std::vector<ActorEntry>>& teams)
{
    ArenaFightRecord record;
    for (const auto& [team, members] : teams) {
        auto& fighters = record[team];
        for (const ActorEntry& entry : members) {
            auto* character = dynamic_cast<CCharacter*>(entry.get());
            // An entry that is no character still takes a place, left empty, so that fighter i
            // keeps matching item i of its group when the window pairs them.
            if (character == nullptr) {
                fighters.emplace_back();
                continue;
            }
            CParamSlot& hp = character->GetParamBlock().GetSlot(kStatHp);
            fighters.push_back(ArenaFighterHp{hp.current, hp.base, hp.GetTotal()});
        }
    }
    return record;
}

std::int32_t ArenaResultScore(const ArenaFighterHp& hp)
{
    // Added in 64 bits, so that two large values cannot overflow.
    const std::int64_t whole = static_cast<std::int64_t>(hp.base) + hp.total;
    if (whole <= 0)
        return 0;
    // The fraction is cut off, not rounded: 37 of 120 points is 30.83 and scores 30.
    return static_cast<std::int32_t>(100.0 * hp.current / static_cast<double>(whole));
}

CArenaResultPanel::CArenaResultPanel(std::int32_t x, std::int32_t y, std::int32_t groupId, const std::string& name)
    : CGuiLabel(x, y, kSize, kSize, "  " + name + "\n", "small"), groupId_(groupId)
{
    lineSpacing = kLinePitch;
    centreX = false;
}

void CArenaResultPanel::AddFighter(const std::string& coreName, const std::optional<ArenaFighterHp>& hp)
{
    std::string score = "---";
    if (hp) {
        const std::int32_t value = ArenaResultScore(*hp);
        score = bren::FormatString("%3d", value);
        // The total adds percentages, not hit points, so fighters weigh the same whatever their
        // maximum: 50 and 25 make 75. A fighter without a record shows "---" and adds nothing.
        total_ += value;
    }
    SetText(GetText() + "\n   " + coreName + "\n    " + FillTextFormat(LookupText("_arrst"), score), "small");
}

CArenaRankUpPanel::CArenaRankUpPanel(const std::vector<std::string>& lines)
    : CGuiLabel(0, 0, kWidth, 14 * static_cast<std::int32_t>(lines.size()), std::string(), "small")
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    // The base was given an empty text so that the spacing is in place before the real one is set.
    // It must match the 14 pixels per line used for the height above, which HandOut relies on when
    // it stacks the results.
    lineSpacing = 14;
    SetText(text, "small");
}

CArenaResultWindow::CArenaResultWindow(CPlayer& player, CArml& arml, const ArenaFightRecord& record)
    : COnlineWindow(player)
{
    // The panels, in the record's order: the first on the left half, the second on the right,
    // any further one on the left again.
    for (const auto& [groupId, fighters] : record) {
        const CArenaGroup* group = arml.FindGroup(groupId);
        if (group == nullptr)
            continue; // a group not in this round has nothing to show
        std::int32_t x = bren::CenterOffset(320, CArenaResultPanel::kSize);
        // This counts the panels built, not the record's entries, so a skipped group leaves no gap
        // on the left.
        if (panels_.size() == 1)
            x += 320;
        bren::ref_object<CArenaResultPanel> panel(new CArenaResultPanel(x, kPanelY, groupId, group->GetOwner()));
        panel->SetActive(true);
        const ArenaItems& items = group->GetItems();
        // More fighters than the group has items are not read.
        for (std::size_t i = 0; i < fighters.size() && i < items.size(); ++i)
            panel->AddFighter(items[i] ? items[i]->GetName() : std::string(), fighters[i]);
        panels_.push_back(panel);
        AddHandle(panel);
    }

    // Lower than a sum of scores gets in practice, so the first panel takes the lead.
    std::int32_t best = INT_MIN;
    std::vector<CArenaResultPanel*> winners;
    std::vector<CArenaResultPanel*> losers;
    for (const auto& panel : panels_) {
        // A higher total sends the former winners to the losers. With totals 90, 150 and 150 the
        // first panel leads, drops out when the second passes it, and the third joins the second
        // as a winner.
        if (panel->GetTotal() > best) {
            best = panel->GetTotal();
            losers.insert(losers.end(), winners.begin(), winners.end());
            winners.assign(1, panel.get());
        } else if (panel->GetTotal() == best) {
            winners.push_back(panel.get());
        } else {
            losers.push_back(panel.get());
        }
    }
    const auto addEmblem = [this](std::int32_t x, std::int32_t y, const std::string& name) {
        bren::ref_object<CGuiImage> emblem(new CGuiImage(x, y, kEmblemWidth, kEmblemHeight, name));
        emblem->SetActive(true);
        emblem->FadeColor(0xFFFFFFFFu, 0, 255, kFadeFrames);
        emblems_.push_back(emblem);
        emblemNames_.push_back(name);
        AddHandle(emblem);
    };
    // No losers means that the panels are level, or that there are fewer than two. One emblem then
    // stands in the middle, at (640 - 256) / 2 = 192, and playerWon_ is not set, so a draw hands
    // out nothing.
    if (losers.empty()) {
        addEmblem(192, 100, "ar_draw.tml");
    } else {
        for (const auto& panel : panels_) {
            const bool won = std::find(winners.begin(), winners.end(), panel.get()) != winners.end();
            // The emblem is centred on its panel and stands on its top edge, at 192 - 64 = 128.
            addEmblem(panel->GetX() + (panel->GetWidth() - kEmblemWidth) / 2, panel->GetY() - kEmblemHeight,
                      won ? "ar_winner.tml" : "ar_loser.tml");
            if (won && panel->GetGroupId() == 1)
                playerWon_ = 1;
        }
    }

    // A battle without a list of rounds counts as a single fight; otherwise a win in an earlier
    // round brings nothing yet.
    if (playerWon_ != 0 && (arml.GetRounds().empty() || arml.IsLastRound()))
        HandOut(player, arml);
    SetState(&CArenaResultWindow::Step);
}

CArenaResultWindow::~CArenaResultWindow() = default;

void CArenaResultWindow::HandOut(CPlayer& player, CArml& arml)
{
    const ItemRef reward = arml.DrawReward(bren::GetRandom().Next(), CArml::kNoRate);
    CArenaGroup* own = arml.FindGroup(1);
    const bool rankUp = own != nullptr && arml.GetRank() >= 1;
    // Leaving here keeps results_ empty, which tells Step to finish after the scores. Past this
    // point both shade_ and at least one result exist, and Step relies on that when it uses shade_
    // without a check.
    if (!reward && !rankUp)
        return;
    shade_.reset(new CGuiPicture(""));
    // The shade is black but fully transparent, so the scores stay visible until Step darkens the
    // screen.
    shade_->FadeColor(0xFF000000u, 0, 0, 1);
    shade_->SetAlpha(0);
    shade_->SetActive(true);
    AddHandle(shade_);
    if (reward) {
        bren::ref_object<CGuiGainLabel> line(new CGuiGainLabel(0, 0, 320, 32));
        line->SetGain(reward);
        results_.push_back(line);
        if (bren::ref_object<CHero> hero = player.GetActiveHeroRef())
            hero->GainItem(reward, false, kContainerBag | kContainerDepot);
    }
    if (rankUp) {
        std::vector<std::string> lines;
        for (const ItemRef& core : own->GetItems())
            if (core)
                lines.push_back(FillTextFormatArgs(LookupText("_rankup"),
                                                   {core->GetName(), std::to_string(arml.GetRank())}));
        results_.push_back(bren::ref_object<CGuiWidget>(new CArenaRankUpPanel(lines)));
        own->SetItemsValue(arml.GetRank());
    }
    // The results are stacked with gaps of 4 and centred as a block. Heights of 32 and 42 make 4 +
    // 74 = 78, so the first stands at (480 - 78) / 2 = 201 and the second at 201 + 32 + 4 = 237.
    std::int32_t height = 4 * (static_cast<std::int32_t>(results_.size()) - 1);
    for (const auto& widget : results_)
        height += widget->GetHeight();
    std::int32_t y = (480 - height) / 2;
    for (const auto& widget : results_) {
        widget->SetPosition(bren::CenterOffset(640, widget->GetWidth()), y);
        widget->SetActive(true);
        // Already active but invisible; Step fades the results in once the shade is dark.
        widget->SetAlpha(0);
        y += widget->GetHeight() + 4;
        AddHandle(widget);
    }
}

void CArenaResultWindow::Step()
{
    switch (state_) {
    case ShowScores:
        if ((Commands() & kAnyKey) == 0)
            return;
        // With nothing to hand out the first key ends the window's work, and shade_, which is null
        // in that case, is not touched.
        if (results_.empty()) {
            state_ = Idle;
            PlaySe(kSeAccept);
            return;
        }
        shade_->FadeColor(0xFF000000u, 0, 255, kFadeFrames);
        state_ = Darken;
        return;
    case Darken:
        // Keys are not read while the screen darkens, so a press in this state cannot skip the
        // rewards.
        if (!shade_->IsFadeDone())
            return;
        for (const auto& widget : results_)
            widget->FadeTo(255, kFadeFrames);
        PlaySe(kSeRewards);
        state_ = ShowRewards;
        return;
    case ShowRewards:
        // This does not wait for the results to finish fading in; a key pressed during those
        // frames is accepted.
        if ((Commands() & kAnyKey) == 0)
            return;
        state_ = Idle;
        PlaySe(kSeAccept);
        return;
    // The end state: nothing leads out of it, so the closing sound is played only once.
    case Idle:
        return;
    }
}

} // namespace thv
