-- The scholar's bestiary in Riverside: the monster dictionary of every enemy met on the road.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
local book = player.opendictionary(g_player)
sys.wait(book)
sys.log("ev_town_dictionary: the bestiary closed")
player.leaveevent(g_player)
