// The combo library against the loopback stand-in service: the pages it asks for, held combos
// told apart by identity, what a download and an upload change, and replies that change nothing.
#include <gtest/gtest.h>

#include <sstream>

#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "game/item/combo_item.h"
#include "game/player/hero.h"
#include "game/ui/rgcombo/combo_library_window.h"
#include "tests/game/online/windows/online_window_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

using onlinetest::Reply;
using thvtest::Answer;

constexpr std::uint32_t kDown = 0x2;
constexpr std::uint32_t kConfirm = 0x10;
constexpr std::uint32_t kRight = 0x8;

// Serialises one item with the game's own writer, so the replies the tests serve carry the same
// form the items themselves write.
std::string XmlOf(const thv::ItemRef& item)
{
    std::ostringstream out;
    item->CreateXml()->Write(out, "");
    return out.str();
}

// Joins the items in the order given, inside one itemlist. Tests hand them over unsorted, such as
// 500 before 900, so a newest-first list proves the window's own sorting.
std::string Page(const std::vector<thv::ItemRef>& items)
{
    std::string list = "<itemlist>";
    for (const auto& item : items)
        list += XmlOf(item);
    return Reply("success", list + "</itemlist>");
}

class ComboLibraryTest : public onlinetest::OnlineWindowTest {
protected:
    void SetUp() override
    {
        OnlineWindowTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so the check keeps Hero()
        // from being used on a half-built fixture.
        if (!HasFatalFailure())
            Hero().ApplyBagCapacity();
    }
    // Hits (12), damage (340) and the recorded bytes are fixed, so two calls with the same name
    // and hero differ in nothing but the date and stand for the same combo.
    static thv::ItemRef Combo(std::uint32_t date, const std::string& name, std::int32_t hero = 1)
    {
        return thv::MakeRegisteredComboItem(name, "", "Mira", date, 12, 340, hero, 0, 1, 0x100, {1, 0, 0, 0, 0}, {},
                                            {}, {}, std::string("\x01\x02\x09", 3));
    }
    // Items are handed out as const; the cast lets a test read or set combo state directly. An
    // item of another kind throws std::bad_cast instead of giving a wrong reference.
    static thv::CComboItem& AsCombo(const thv::ItemRef& item)
    {
        return dynamic_cast<thv::CComboItem&>(const_cast<thv::CItem&>(*item));
    }
    thv::CItemList& ComboBag() { return Hero().GetBag(thv::kContainerCombo); }
    // Opens the window and runs frames until it has left the wait state, so a scripted first page
    // has been read on return. Earlier sounds are dropped before the wait, which leaves the
    // reply's own sound for the test to check. The check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    thv::CComboLibraryWindow& OpenLibrary(bool download)
    {
        made = thv::CComboLibraryWindow::Create(player, download);
        window = made;
        sounds.clear();
        EXPECT_TRUE(FramesUntil([&] { return !made->IsState(&thv::CComboLibraryWindow::UpdateWait); }));
        Frames(2);
        return *made;
    }
    // Until the reply is read, and a few frames more, as a player would wait.
    bool WaitForResult()
    {
        const bool done = FramesUntil([&] { return !made->IsState(&thv::CComboLibraryWindow::UpdateWait); });
        Frames(4);
        return done;
    }
    // One value per request in the order they arrived, so index 1 is the second request's field.
    static std::vector<std::string> Fields(thvtest::LoopbackService& service, const std::string& name)
    {
        std::vector<std::string> out;
        for (const std::string& r : service.Requests())
            out.push_back(onlinetest::OnlineWindowTest::Field(r, name));
        return out;
    }
    // The bag's entries include its empty slots, so those are taken off: 20 entries with 18 free
    // slots count as 2.
    std::int32_t Entries() { return static_cast<std::int32_t>(ComboBag().GetEntries().size()) - ComboBag().CountFreeSlots(); }
    bren::ref_object<thv::CComboLibraryWindow> made;
};

TEST_F(ComboLibraryTest, PagesGoZeroTwoThreeAndHeldCombosAreRefused)
{
    // The local combo and its server copy differ in date, hit and damage only.
    ASSERT_TRUE(ComboBag().Add(Combo(100, "Rising")));
    // Built by hand because Combo() fixes hits and damage. This copy has 99 and 9999 against 12
    // and 340, and must still be recognised as the combo in the bag.
    thv::ItemRef copy = thv::MakeRegisteredComboItem("Rising", "", "Mira", 900, 99, 9999, 1, 0, 1, 0x100,
                                                     {1, 0, 0, 0, 0}, {}, {}, {}, std::string("\x01\x02\x09", 3));
    // The answers are served in order: two combos, one more, then the end of the pages.
    thvtest::LoopbackService service({Answer{Page({Combo(500, "Falling"), copy})}, Answer{Page({Combo(300, "Spin")})},
                                      Answer{Reply("err_empty")}});
    UseMainServer(service.Host());
    thv::CComboLibraryWindow& w = OpenLibrary(true);
    // A reply that brought combos sounds 42; a refusal, or a reply without any, sounds 25.
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{42});
    Tap(kConfirm);
    ASSERT_TRUE(w.IsState(&thv::CComboLibraryWindow::UpdateList));
    ASSERT_EQ(w.GetList().GetCount(), 2);
    Frames(24);
    EXPECT_EQ(w.Row(0)->GetItem()->GetName(), "Rising") << "newest first";
    EXPECT_EQ(w.Row(0)->GetTextColour(), thv::CComboRow::kHeld);
    EXPECT_EQ(w.Row(1)->GetTextColour(), thv::CComboRow::kWhite);
    // State 6 marks a combo as downloaded; the upload test sets the same value by hand to get one.
    EXPECT_EQ(AsCombo(w.Row(1)->GetItem()).GetState(), 6);
    // Sounds() hands over what was played and empties the record, so this bare call leaves the
    // next check with the sounds of one tap.
    Sounds();
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
    EXPECT_EQ(Notices().back(), bren::FormatString(thv::LookupText("_rgc_exist").c_str(), "Rising"));

    // Keep the other one; it then counts as held.
    Tap(kDown);
    Tap(kConfirm);
    ASSERT_TRUE(w.IsState(&thv::CComboLibraryWindow::UpdateConfirm));
    Tap(kConfirm);
    EXPECT_EQ(Entries(), 2);
    EXPECT_EQ(Notices().back(), bren::FormatString(thv::LookupText("_rgc_savedA").c_str(), "Falling"));
    Frames(24);
    // The same row was white before the download: the held mark follows the bag, not the state at
    // the time the page was read.
    EXPECT_EQ(w.Row(1)->GetTextColour(), thv::CComboRow::kHeld);
    Sounds();
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});

    // Down on the last row asks for the next page; "err_empty" ends paging.
    Tap(kDown);
    ASSERT_TRUE(WaitForResult());
    Tap(kConfirm);
    ASSERT_EQ(w.GetList().GetCount(), 3);
    // The new page was added below, so the first press moves from row 1 to row 2 and the second,
    // on the last row, asks again.
    Tap(kDown);
    Tap(kDown);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(w.GetNextPage(), -1);
    Tap(kConfirm);
    // With the next page at -1 a further press shows the message at once and sends nothing, which
    // is why the service has seen three requests at the end.
    Tap(kDown);
    EXPECT_TRUE(w.IsState(&thv::CComboLibraryWindow::UpdateResult));
    EXPECT_EQ(w.GetWaitWindow().GetText(), thv::LookupText("net_err_empty"));
    Tap(kConfirm);
    EXPECT_TRUE(w.IsState(&thv::CComboLibraryWindow::UpdateList));
    // After page 0 comes page 2; page 1 is not asked for.
    EXPECT_EQ(Fields(service, "page"), (std::vector<std::string>{"0", "2", "3"}));
    EXPECT_EQ(Fields(service, "mode"), (std::vector<std::string>{"rgc", "rgc", "rgc"}));
    EXPECT_EQ(Fields(service, "hero")[0], "1");
}

// A page may hold any number of combos: the window takes the newest 300 of one reply.
TEST_F(ComboLibraryTest, AHugePageListsItsNewestCombosOnly)
{
    // Dates run from 1000 to 1399, oldest first. Sorting before the cut keeps C399 down to C100
    // and drops C0 to C99; cutting the reply first would put C299 on row 0.
    std::vector<thv::ItemRef> combos;
    for (int i = 0; i < 400; ++i)
        combos.push_back(Combo(1000 + i, "C" + std::to_string(i)));
    thvtest::LoopbackService service({Answer{Page(combos)}});
    UseMainServer(service.Host());
    thv::CComboLibraryWindow& w = OpenLibrary(true);
    Tap(kConfirm);
    ASSERT_EQ(w.GetList().GetCount(), 300);
    EXPECT_EQ(w.Row(0)->GetItem()->GetName(), "C399");
    EXPECT_EQ(w.Row(299)->GetItem()->GetName(), "C100");
}

// Texts of the string table as they are during one test; a modder's text is never a format.
class StringTexts {
public:
    // Keeps the old text before replacing it, and the destructor puts it back even when an ASSERT
    // leaves the test early. Set a key once per object: texts are restored in the order they were
    // kept, so the later of two would win.
    void Set(const std::string& key, const std::string& text)
    {
        thv::CStringRecord* record = thv::GetStringTable().Find(key);
        ASSERT_NE(record, nullptr) << key;
        kept_.emplace_back(record, record->text);
        record->text = text;
    }
    ~StringTexts()
    {
        for (auto& [record, text] : kept_)
            record->text = text;
    }

private:
    std::vector<std::pair<thv::CStringRecord*, std::string>> kept_;
};

TEST_F(ComboLibraryTest, StringTableTextsAreFilledNeverUsedAsFormats)
{
    // The texts must be in place before the window opens, because its header is checked right
    // after opening. The pattern has one %s plus %n and %d, for which printf would want a pointer
    // and a number. Filled as plain text, the name replaces %s and placeholders without a value
    // vanish, giving "<Rising|>".
    StringTexts texts;
    for (const char* key : {"_rgc_header", "_rgc_exist", "_rgc_net", "_rgc_savedA"})
        texts.Set(key, "<%s|%n%d>");
    ASSERT_TRUE(ComboBag().Add(Combo(100, "Rising")));
    thvtest::LoopbackService service({Answer{Page({Combo(500, "Falling"), Combo(900, "Rising")})}});
    UseMainServer(service.Host());
    thv::CComboLibraryWindow& w = OpenLibrary(true);
    EXPECT_EQ(w.GetHeader().GetText(), "<" + Hero().GetName() + "|>");
    Tap(kConfirm);
    ASSERT_TRUE(w.IsState(&thv::CComboLibraryWindow::UpdateList));
    Frames(24);
    Tap(kConfirm);
    EXPECT_EQ(Notices().back(), "<Rising|>") << "held already";
    Tap(kDown);
    Tap(kConfirm);
    ASSERT_TRUE(w.IsState(&thv::CComboLibraryWindow::UpdateConfirm));
    // This text gets two values, so the second appears after the bar and the placeholder left over
    // gives nothing.
    EXPECT_EQ(w.GetConfirmLabel().GetText(), "<Falling|" + thv::LookupText("download") + ">");
    Tap(kConfirm);
    EXPECT_EQ(Notices().back(), "<Falling|>");
}

TEST_F(ComboLibraryTest, RepliesWithoutCombosAddNothing)
{
    // A well-formed success reply carrying an item that is no combo. Its price of 500 must not
    // reach the hero's money, and it must not appear in the list either.
    const std::string money = Reply("success", "<itemlist><item category=\"money\" price=\"500\"/></itemlist>");
    for (const std::string& reply : {money, Reply("success", "<itemlist/>")}) {
        thvtest::LoopbackService service({Answer{reply}});
        UseMainServer(service.Host());
        const std::uint32_t moneyBefore = Hero().GetMoney();
        thv::CComboLibraryWindow& w = OpenLibrary(true);
        EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
        Tap(kConfirm);
        EXPECT_TRUE(w.IsState(&thv::CComboLibraryWindow::UpdateList)) << "download mode returns to the list";
        EXPECT_EQ(w.GetList().GetCount(), 0);
        EXPECT_EQ(Hero().GetMoney(), moneyBefore);
        EXPECT_EQ(Entries(), 0);
        // Both handles refer to the same window, so both are let go, and the requests ended,
        // before this pass's service is destroyed and the next one starts.
        window.release();
        made.release();
        onlinetest::EndRequests();
    }
}

TEST_F(ComboLibraryTest, UploadListsTheHerosOwnAndMarksWhatWasSent)
{
    // The dates give the expected rows: 200, 100, then 50. The list joins the bag with the "rgcmb"
    // store, and the combo of hero 2, dated 300, would be on row 0 if it were not left out.
    const thv::ItemRef older = Combo(100, "Old");
    const thv::ItemRef newer = Combo(200, "New");
    const thv::ItemRef downloaded = Combo(50, "Got");
    AsCombo(downloaded).SetState(6);
    // Equipped on purpose: the flag must be missing from the data sent, yet still be set on the
    // hero's own item afterwards.
    newer->SetEquipped(true);
    ASSERT_TRUE(ComboBag().Add(older));
    ASSERT_TRUE(ComboBag().Add(newer));
    player.GetItemStore("rgcmb", false)->Add(downloaded);
    player.GetItemStore("rgcmb", false)->Add(Combo(300, "Other hero", 2));
    thvtest::LoopbackService service({Answer{Reply("err_busy")}, Answer{Reply("success")}});
    UseMainServer(service.Host());
    thv::CComboLibraryWindow& w = OpenLibrary(false);
    ASSERT_EQ(w.GetList().GetCount(), 3);
    // Compares addresses, not contents: the row holds the bag's own item, so marking it as sent
    // changes what the hero has.
    EXPECT_EQ(w.Row(0)->GetItem().get(), newer.get());
    EXPECT_EQ(w.Row(2)->GetItem().get(), downloaded.get());
    Frames(24);
    EXPECT_EQ(w.Row(2)->GetTextColour(), thv::CComboRow::kUploaded);
    Taps({kDown, kDown});
    Sounds();
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
    EXPECT_EQ(Notices().back(), bren::FormatString(thv::LookupText("_rgc_reged").c_str(), "Got"));

    // Up twice back to the newest, then send it: the first try fails and returns to the question.
    Taps({0x1, 0x1});
    Tap(kConfirm);
    ASSERT_TRUE(w.IsState(&thv::CComboLibraryWindow::UpdateConfirm));
    EXPECT_EQ(w.GetCurrentRow()->GetItem().get(), newer.get());
    Tap(kConfirm);
    // The reply may already be in by the end of the tap: the window has left the question either way.
    ASSERT_FALSE(w.IsState(&thv::CComboLibraryWindow::UpdateConfirm));
    ASSERT_TRUE(WaitForResult());
    EXPECT_TRUE(w.IsState(&thv::CComboLibraryWindow::UpdateResult));
    EXPECT_EQ(Sounds().back(), 25);
    Tap(kConfirm);
    // After "err_busy" the confirm returns to the question with the same combo and nothing marked,
    // so the next confirm simply sends it again.
    EXPECT_TRUE(w.IsState(&thv::CComboLibraryWindow::UpdateConfirm));
    EXPECT_FALSE(AsCombo(newer).IsRegistered());
    Tap(kConfirm);
    ASSERT_TRUE(WaitForResult());
    EXPECT_TRUE(AsCombo(newer).IsRegistered());
    EXPECT_TRUE(newer->IsEquipped());
    const std::vector<std::string> data = Fields(service, "data");
    // Both tries sent the combo, so index 1 is the one that succeeded.
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[1].find("equiped"), std::string::npos) << data[1];
    EXPECT_EQ(Fields(service, "type")[1], "u");
    // An uploaded combo is written with state 4, apart from the 6 of a downloaded one.
    EXPECT_NE(XmlOf(newer).find("state=\"4\""), std::string::npos);
    Tap(kConfirm);
    EXPECT_TRUE(w.IsState(&thv::CComboLibraryWindow::UpdateList));
}

TEST_F(ComboLibraryTest, AnEmptyUploadListRefuses)
{
    // No service is set up here: the upload list comes from the bag and the store, and with both
    // empty the confirm is refused without leaving the list.
    thv::CComboLibraryWindow& w = OpenLibrary(false);
    EXPECT_EQ(w.GetList().GetCount(), 0);
    Sounds();
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
    EXPECT_TRUE(w.IsState(&thv::CComboLibraryWindow::UpdateList));
}

// On the OpenGL device: the first page with the held combo in light blue, and its details below.
TEST_F(ComboLibraryTest, TheListShowsAHeldComboTintedAndTheDetails)
{
    ASSERT_TRUE(ComboBag().Add(Combo(100, "Rising")));
    thvtest::LoopbackService service({Answer{Page({Combo(500, "Falling"), Combo(900, "Rising"), Combo(300, "Spin")})}});
    UseMainServer(service.Host());
    thv::CComboLibraryWindow& w = OpenLibrary(true);
    Tap(kConfirm);
    Frames(8);
    ASSERT_EQ(w.GetList().GetCount(), 3);

    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    // Sprites are collected before they are drawn. Leftovers of the earlier frames go out before
    // the clear, and the window's own must go out before EndScene, or the picture read back would
    // be wrong.
    bren::FlushSprites();
    // The dark background passes neither colour test below, so the counted pixels come from the
    // window.
    ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFF20304Au, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr),
              D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
    w.Draw(0, 0);
    bren::FlushSprites();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);

    const thv::CGuiList& list = w.GetList();
    // The two ranges cannot overlap: light blue needs red below 0xA0, light needs it above 0xC0. A
    // list with no tinted row therefore fails the first count, and one that is wholly tinted fails
    // the second.
    const auto lightBlue = [](int r, int g, int b) { return r > 0x60 && r < 0xA0 && g > 0xA0 && g < 0xE0 && b > 0xE0; };
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    EXPECT_GT(thvtest::CountPixels(frame, list.GetX(), list.GetY(), list.GetWidth(), list.GetHeight(), lightBlue), 40)
        << "the held combo";
    EXPECT_GT(thvtest::CountPixels(frame, list.GetX(), list.GetY(), list.GetWidth(), list.GetHeight(), light), 120)
        << "the other rows";
    EXPECT_GT(thvtest::CountPixels(frame, 82, 396, 476, 84, light), 40) << "the detail pane";
}

} // namespace
