-- The combo hall by the east stall: the service's registered combos to keep, then the hero's
-- own combos to send.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
local library = player.openrgc(g_player, true)
sys.wait(library)
sys.log("ev_town_rgc: the library closed")
local upload = player.openrgc(g_player, false)
sys.wait(upload)
sys.log("ev_town_rgc: the upload list closed")
player.leaveevent(g_player)
