// The shop openers of the "player" library: openbuy with its stock, the six service openers over
// the hero's bag or depot, and resetshop that forgets a stored stock.
#include <lua.hpp>

#include "framework/script/lua_state.h"
#include "game/data/item_set_table.h"
#include "game/item/item_list.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/sub_player.h"
#include "game/script/library_args.h"
#include "game/script/map_hooks.h"
#include "game/script/player_library.h"
#include "game/script/window_opener.h"
#include "game/ui/shop/shop_window.h"

namespace thv {

namespace {

// A new stock: the item list of that name (a file or the text itself), or random items of the
// level and rate ranges in (kind, count) pairs from argument 7 on.
ItemListRef MakeStock(lua_State* L, CPlayer& player)
{
    ItemListRef stock(new CItemList());
    if (lua_type(L, 3) == LUA_TSTRING) {
        stock->Load(StringArgAt(L, 3, "openbuy"));
        return stock;
    }
    const auto levelLow = static_cast<std::uint8_t>(static_cast<std::int32_t>(bren::CheckNumberArg(L, 3, "openbuy")));
    const auto levelHigh = static_cast<std::uint8_t>(static_cast<std::int32_t>(bren::CheckNumberArg(L, 4, "openbuy")));
    const auto rateLow = static_cast<float>(bren::CheckNumberArg(L, 5, "openbuy"));
    const auto rateHigh = static_cast<float>(bren::CheckNumberArg(L, 6, "openbuy"));
    const std::uint8_t flag = player.GetGameMode() == 1 ? 64 : 128;
    const int top = lua_gettop(L);
    for (int i = 7; i <= top; i += 2) {
        const std::string kind = StringArgAt(L, i, "openbuy");
        const auto count = static_cast<std::int32_t>(bren::CheckNumberArg(L, i + 1, "openbuy"));
        FillShopFromItemSet(&player, *stock, MapItemKindFromSpec(kind), flag, count, levelLow, levelHigh, rateLow,
                            rateHigh);
    }
    return stock;
}

int OpenBuy(lua_State* L)
{
    CPlayerBase* opener = SeatArg(L, "openbuy");
    if (!opener)
        return 0;
    // The window and the hero's kept stock are the seat's; the stock's rules read the user's state.
    CPlayerBase& seat = *opener;
    CPlayer* player = UserOfSeat(opener);
    std::string name = StringArgAt(L, 2, "openbuy");
    CShopWindow::StockRef stock;
    std::int32_t seller = -1;
    if (name == "herodepot") {
        seller = static_cast<std::int32_t>(bren::CheckNumberArg(L, 3, "openbuy"));
        const bren::ref_object<CHero> hero = player->FindHero(seller);
        if (hero.empty())
            throw bren::Common::CNullPointerException("null");
        stock = CShopWindow::StockRef(hero->GetDepotRef());
        name.clear();
    } else {
        CHero& hero = seat.GetActiveHero();
        ItemListRef kept = name.empty() ? ItemListRef() : hero.GetNamedList(name);
        if (kept.empty()) {
            kept = MakeStock(L, *player);
            if (!name.empty())
                hero.AddNamedList(name, kept);
        }
        stock = CShopWindow::StockRef(kept);
    }
    bren::ref_object<CShopWindow> window = CShopWindow::Create(seat, SHOP_BUY, MakeBuyTabs(), stock);
    if (seller >= 0)
        window->SetDepotHero(seller);
    return PushOpenedWindow(L, seat, WindowRef(window));
}

int OpenShop(lua_State* L, std::uint8_t mode)
{
    CPlayerBase* seat = SeatArg(L, "openshop");
    if (!seat)
        return 0;
    const std::string where = StringArgAt(L, 2, "openshop");
    const std::string what = ContainerKindFlag(where) == kContainerBag ? std::string() : StringArgAt(L, 3, "openshop");
    bren::ref_object<CShopWindow> window =
        CShopWindow::Create(*seat, mode, MakeServiceTabs(mode, where, what), CShopWindow::StockRef());
    return PushOpenedWindow(L, *seat, WindowRef(window));
}

int OpenSell(lua_State* L) { return OpenShop(L, SHOP_SELL); }
int OpenRepair(lua_State* L) { return OpenShop(L, SHOP_REPAIR); }
int OpenCombining(lua_State* L) { return OpenShop(L, SHOP_COMBINING); }
int OpenTakedown(lua_State* L) { return OpenShop(L, SHOP_TAKEDOWN); }
int OpenRefining(lua_State* L) { return OpenShop(L, SHOP_REFINING); }
int OpenBuildup(lua_State* L) { return OpenShop(L, SHOP_BUILDUP); }

int ResetShop(lua_State* L)
{
    CPlayerBase* seat = SeatArg(L, "resetshop");
    if (!seat)
        return 0;
    const std::string name = StringArgAt(L, 2, "resetshop");
    // The stock openbuy kept with the seat's own hero.
    seat->GetActiveHero().RemoveNamedList(name);
    return 0;
}

constexpr luaL_Reg kShopOpeners[] = {
    {"resetshop", &ResetShop},     {"openbuy", &OpenBuy},           {"opensell", &OpenSell},
    {"openrepair", &OpenRepair},   {"opencombining", &OpenCombining}, {"opentakedown", &OpenTakedown},
    {"openrefining", &OpenRefining}, {"openbuildup", &OpenBuildup},   {nullptr, nullptr},
};

} // namespace

void OpenPlayerShopFunctions(bren::CLuaState& state) { state.Register<kShopOpeners>("player"); }

} // namespace thv
