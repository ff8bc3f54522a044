-- The Riverside general store: a note at the counter, then the town's stock (kept under
-- "shop_town", so what was bought stays sold), then it buys back from the visitor's bag. Once
-- the market's clock has run out the store is shut for the night.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
if var.get("g_MarketShut") then
  sys.wait(player.opencaution(g_player, "Riverside general store - closed for the night."))
  sys.log("ev_town_shop: shut for the night")
  player.leaveevent(g_player)
  return
end
local note = player.opencaution(g_player, "Riverside general store - fair prices, no haggling.")
sys.wait(note)
sys.log("ev_town_shop: the store note closed")
local buy = player.openbuy(g_player, "shop_town", "shop_stock.itml")
sys.wait(buy)
sys.log("ev_town_shop: the buy window closed")
local sell = player.opensell(g_player, "bag")
sys.wait(sell)
sys.log("ev_town_shop: the sell window closed")
player.leaveevent(g_player)
