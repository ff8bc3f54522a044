// The AI editor drawn on the OpenGL device: the IP label and title, three rules with their
// lines, and the edit menu open over them.
#include "tests/game/ui/aiedit/aiedit_fixture.h"
#include "tests/support/log_checks.h"
#include "tests/support/pixel_readback.h"

namespace {

using namespace aiedittest;

class AiEditPixelTest : public AiEditTest {};

TEST_F(AiEditPixelTest, TheEditorWithThreeRulesTheIpLabelAndTheEditMenu)
{
    const thv::AimlRef d = Definition(12, RuleXml(3, 1, 1) + RuleXml(5) +
                                              "<scheme><if type='status' op='less|rate' target='partner' "
                                              "param='hp,30'/><do type='action' param='stay,60'/></scheme>");
    thv::CAiEditWindow& w = OpenOn(d);
    for (int i = 0; i < 8; ++i)
        Frame();
    Tap(kDown);
    Tap(kConfirm);
    for (int i = 0; i < 8; ++i)
        Frame();
    ASSERT_TRUE(w.IsState(&thv::CAiEditWindow::OnMenu));
    const std::vector<std::uint32_t> frame = DrawOnDevice(w);

    const std::string log = fx->Log();
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed CTml::Load:", "dxerr", "CNullPointerException"}));
    EXPECT_EQ(w.GetIpLabel().GetText(), "IP   8/ 12");
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    const auto textIn = [&](std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
        return thvtest::CountPixels(frame, x, y, width, height, light);
    };
    const thv::CGuiLabel& ip = w.GetIpLabel();
    EXPECT_GT(textIn(ip.GetX() + 8, ip.GetY() + 4, ip.GetWidth() - 16, 24), 20) << "the IP label";
    // The first rule's lines, left of the menu; the list is dimmed while the menu is open.
    const auto grey = [](int r, int g, int b) { return r > 0x70 && g > 0x70 && b > 0x70; };
    const thv::CGuiList& rules = w.GetRuleList();
    EXPECT_GT(thvtest::CountPixels(frame, rules.GetX() + 60, rules.GetY() + 8, 100, 20 * 4, grey), 100)
        << "the first rule";
    const thv::CGuiList& menu = w.GetMenu();
    EXPECT_GT(textIn(menu.GetX() + 8, menu.GetY() + 8, menu.GetWidth() - 16, menu.GetHeight() - 16), 60)
        << "the edit menu";
}

} // namespace
