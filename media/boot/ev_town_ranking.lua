-- The ranking board by the south gate: this season's high scores as the online service keeps
-- them, the visitor's own rows in gold.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
local board = player.openranking(g_player, "score")
sys.wait(board)
player.leaveevent(g_player)
