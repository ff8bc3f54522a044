-- The general store's backroom: the storekeeper, face to face, takes tune items as an investment
-- in the shop, which grows up to its level cap (10 until the story raises it).
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
bust.load("r", "bust_keeper.viml")
bust.in_("r")
local invest = player.openinvest(g_player)
sys.wait(invest)
sys.log("ev_town_invest: the investment window closed")
bust.out("r")
player.leaveevent(g_player)
