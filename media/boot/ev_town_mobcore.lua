-- The tamer's hut: the hero's mob cores, their keys and their AI rules.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
local editor = player.openeditmobcore(g_player)
sys.wait(editor)
sys.log("ev_town_mobcore: the mob-core editor closed")
player.leaveevent(g_player)
