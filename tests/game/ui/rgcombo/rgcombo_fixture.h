#pragma once
// The registered-combo windows on the started sample (its texts and skins), with the storage
// tests' user and hero, driven by scripted pad words.
#include <string>

#include "game/item/combo_item.h"
#include "game/item/item_list.h"
#include "tests/game/ui/storage/storage_fixture.h"

namespace rgctest {

inline constexpr std::uint32_t kDown = 0x2;
inline constexpr std::uint32_t kConfirm = 0x10;
inline constexpr std::uint32_t kCancel = 0x20;
inline constexpr std::uint32_t kPageForward = 0x400;

class RgcTest : public storagetest::StorageTest {
protected:
    // A combo of hero 1 logged at the date; the name and keys tell combos apart.
    static thv::ItemRef Combo(std::uint32_t date, const std::string& name = std::string(), std::int32_t hero = 1,
                              const std::string& author = "sample")
    {
        return thv::MakeRegisteredComboItem(name, "", author, date, 12, 340, hero, 0, 1, 0x100, {1, 0, 0, 0, 0}, {},
                                            {}, {}, std::string("\x01\x02\x09", 3));
    }
    static thv::CComboItem& AsCombo(const thv::ItemRef& item)
    {
        return dynamic_cast<thv::CComboItem&>(const_cast<thv::CItem&>(*item));
    }
    thv::CItemList& ComboBag() { return Hero().GetBag(thv::kContainerCombo); }
    thv::CItemList& Store() { return *player.GetItemStore("rgcmb", false)->Shelf(thv::ITEM_RGCOMBO, 255); }
    void FillComboBag()
    {
        for (std::uint32_t date = 1; ComboBag().CountFreeSlots() > 0; ++date)
            ASSERT_TRUE(ComboBag().Add(Combo(date, "filler")));
    }
    static bool Holds(const thv::CItemList& list, const thv::ItemRef& item)
    {
        for (const thv::ItemRef& e : list.GetEntries())
            if (e.get() == item.get())
                return true;
        return false;
    }
};

} // namespace rgctest
