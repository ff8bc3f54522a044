// The HUD's board ticker on the recording renderer: where its notices and messages draw, in
// which colours and with which fade.
#include <gtest/gtest.h>

#include "framework/io/base64.h"
#include "game/online/bbs.h"
#include "game/ui/hud/hud_bbs_ticker.h"
#include "tests/game/ui/hud/hud_test.h"

namespace {

// The encoded text goes into a line whose fields are parted by commas, so it must not be broken
// over several lines.
std::string B64(const std::string& text)
{
    return bren::Base64EncodeToString(text.data(), static_cast<std::uint32_t>(text.size()), bren::BASE64_NO_BREAKS);
}

// Builds a board line as time, tag, text. For a plain post the tag is the encoded name of its
// writer.
std::string Line(int time, const std::string& tag, const std::string& text)
{
    return std::to_string(time) + "," + tag + "," + B64(text);
}

class HudBbsTickerTest : public hudtest::HudTest {};

TEST_F(HudBbsTickerTest, NoticeAboveFadingMessagesWithShadows)
{
    uitest::SeRecorder sounds;
    thv::COptionSettings& options = player_.GetOptionSettings(0);
    options.bbsAutoReload = 1;
    options.bbsSystemMsg = 0;
    thv::CHudBbsTicker ticker(&player_);
    thv::BbsMessageQueue added;
    for (const std::string& line : {Line(1, "/io0", "mina came"), Line(2, "/io1", "hidden"), Line(3, "/sm", "note"),
                                    Line(4, B64("nina"), "hello")})
        added.push_back(thv::BbsMessageRef(new thv::CBbsMessage(line)));
    ticker.ShowAdded(added);
    // The sound is played once for the whole batch, not once for each line.
    EXPECT_EQ(sounds.ids, std::vector<std::int32_t>{55});
    // Of the four lines, "/io0" becomes a notice, "/sm" and the post become messages, and "/io1"
    // turns up in neither list.
    ASSERT_EQ(ticker.GetNotices().size(), 1u);
    ASSERT_EQ(ticker.GetMessages().size(), 2u);
    // Halfway in: alpha 127, the list 7 pixels below its resting line.
    for (int i = 0; i < 10; ++i) {
        ticker.GetNotices()[0]->Step(true);
        // Only the first message is stepped with true; the others get false.
        for (std::size_t m = 0; m < ticker.GetMessages().size(); ++m)
            ticker.GetMessages()[m]->Step(m == 0);
    }
    uitest::SpriteRecorder::RecordTexts();
    ticker.Draw(0, 0);
    const std::vector<std::string> texts = uitest::SpriteRecorder::TakeTexts();
    uitest::SpriteRecorder::RecordTexts(false);
    // The writer's name is filled up with spaces to 19 characters before the text starts.
    const std::string post = "nina" + std::string(15, ' ') + "hello";
    // Each text is drawn twice, a black shadow one pixel right and down and then the coloured text
    // over it. Messages stand 14 pixels apart, at 173 and 187, and the system note shares the
    // notice's colour.
    EXPECT_EQ(texts,
              (std::vector<std::string>{
                  "x=13 y=139 col=000000 a=127 text=mina came",
                  "x=12 y=138 col=FFC040 a=127 text=mina came",
                  "x=13 y=174 col=000000 a=127 text=note",
                  "x=12 y=173 col=FFC040 a=127 text=note",
                  "x=13 y=188 col=000000 a=127 text=" + post,
                  "x=12 y=187 col=FFFFFF a=127 text=" + post,
              }));
    uitest::SpriteRecorder::Take();
    // A current window hides everything.
    bren::CHandleObject window;
    // Any live handle counts as a window here, so a bare handle object is enough.
    ticker.SetCurrentWindow(window.GetHandle());
    uitest::SpriteRecorder::RecordTexts();
    ticker.Draw(0, 0);
    EXPECT_TRUE(uitest::SpriteRecorder::TakeTexts().empty());
    uitest::SpriteRecorder::RecordTexts(false);
    uitest::SpriteRecorder::Take();
}

} // namespace
