-- The Riverside storehouse: the hero's own depot with every move allowed, then the guild's
-- shared depot, where only common goods (items up to level 8) may go in or out: a rare tune stays
-- in the bag. The guild takes one piece of ore a visit as its due, from the bag or the depot; the
-- clerk tells whether a healing herb is still at hand, in the bag or on the shelves.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
local own = player.opendepot(g_player)
sys.wait(own)
sys.log("ev_town_depot: the depot closed")
local guild = player.opendepot(g_player, "guild", "iol", 8)
sys.wait(guild)
sys.log("ev_town_depot: the guild depot closed")
sys.log("ev_town_depot: the guild's due " .. tostring(player.deleteitem(g_player, {"101", "102"}, "bag|depot")))
sys.log("ev_town_depot: a herb at hand " .. tostring(player.checkitem(g_player, 1)))
player.leaveevent(g_player)
