-- The Riverside storehouse: the hero's own depot with every move allowed, then the guild's
-- shared depot, where only items up to level 10 may go in or out.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
local own = player.opendepot(g_player)
sys.wait(own)
sys.log("ev_town_depot: the depot closed")
local guild = player.opendepot(g_player, "guild", "iol", 10)
sys.wait(guild)
sys.log("ev_town_depot: the guild depot closed")
player.leaveevent(g_player)
