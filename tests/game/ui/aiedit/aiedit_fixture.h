#pragma once
// The AI editor on the started sample (its texts and skins), driven by scripted pad words, on a
// definition made from document text with two numbered acts.
#include <algorithm>
#include <string>
#include <vector>

#include "game/ui/aiedit/ai_edit_window.h"
#include "tests/game/ui/storage/storage_fixture.h"

namespace aiedittest {

inline constexpr std::uint32_t kUp = 0x1;
inline constexpr std::uint32_t kDown = 0x2;
inline constexpr std::uint32_t kLeft = 0x4;
inline constexpr std::uint32_t kRight = 0x8;
inline constexpr std::uint32_t kConfirm = 0x10;
inline constexpr std::uint32_t kCancel = 0x20;
inline constexpr std::uint32_t kHeldMove = 0x40;

// A rule: a distance condition whose param tells rules apart, then the extra conditions, one
// chase action and the extra actions.
inline std::string RuleXml(int tag, int moreConditions = 0, int moreActions = 0)
{
    std::string xml = "<scheme><if type='distance' op='less' target='enemy' param='" + std::to_string(tag) + "'/>";
    for (int i = 0; i < moreConditions; ++i)
        xml += "<if type='rate' op='and' param='" + std::to_string(10 * (i + 1)) + "'/>";
    xml += "<do type='chase' param='3'/>";
    for (int i = 0; i < moreActions; ++i)
        xml += "<do type='basic' param='act" + std::to_string(i % 2 + 1) + "'/>";
    return xml + "</scheme>";
}

class AiEditTest : public storagetest::StorageTest {
protected:
    thv::AimlRef Definition(std::int32_t capacity, const std::string& rules = std::string())
    {
        thv::AimlRef d(new thv::CAiml());
        EXPECT_TRUE(d->Load("<?xml version=\"1.0\"?><aiml><action key='stay' method='stand'/>"
                            "<action key='act1' method='swdA0_0' name='Slash'/>"
                            "<action key='act2' method='swdA0_1' name='Sweep'/>" +
                            rules + "</aiml>"));
        d->SetRulePointCapacity(capacity);
        return d;
    }
    thv::CAiEditWindow& OpenOn(const thv::AimlRef& d, std::vector<thv::InfoPanelRef> pages = {})
    {
        made = thv::CAiEditWindow::Create(player, d, std::move(pages));
        return Open(made);
    }
    thv::CAiRuleRow& Row(std::int32_t i)
    {
        thv::CAiRuleRow* row = made->RuleRow(i);
        EXPECT_NE(row, nullptr) << i;
        return *row;
    }
    std::vector<std::int32_t> MenuCodes()
    {
        std::vector<std::int32_t> codes;
        for (std::int32_t i = 0; i < made->GetMenu().GetCount(); ++i)
            codes.push_back(dynamic_cast<thv::CAiMenuItem&>(*made->GetMenu().GetItem(i)).GetCode());
        return codes;
    }
    // Moves the cursor of the list to the row (from its current one) with taps.
    void MoveTo(thv::CGuiListBase& list, std::int32_t row)
    {
        while (list.GetCurrentIndex() < row)
            Tap(kDown);
        while (list.GetCurrentIndex() > row)
            Tap(kUp);
    }
    // Opens the edit menu on the selected rule and runs the entry of the code.
    void RunEntry(std::int32_t code)
    {
        Tap(kConfirm);
        const std::vector<std::int32_t> codes = MenuCodes();
        const auto it = std::find(codes.begin(), codes.end(), code);
        ASSERT_NE(it, codes.end()) << code;
        MoveTo(made->GetMenu(), static_cast<std::int32_t>(it - codes.begin()));
        Tap(kConfirm);
    }
    // Picks the condition choice of the kind and row.
    void PickCondition(std::int32_t kind, std::int32_t row)
    {
        // The shorter way round.
        const bool right = (kind - made->GetKindSelector().index + 14) % 14 <= 7;
        while (made->GetKindSelector().index != kind)
            Tap(right ? kRight : kLeft);
        MoveTo(made->GetConditionList(), row);
        Tap(kConfirm);
    }
    std::string Param(const thv::CAiScheme& rule, std::int32_t i) { return rule.GetCondition(i)->GetRecord().param; }

    bren::ref_object<thv::CAiEditWindow> made;
};

} // namespace aiedittest
