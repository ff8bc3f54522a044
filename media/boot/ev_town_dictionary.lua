-- The scholar's bestiary in Riverside: the monster dictionary of every enemy met on the road.
local book = player.opendictionary(g_player)
sys.wait(book)
sys.log("ev_town_dictionary: the bestiary closed")
