-- The ranking board by the south gate: this season's high scores as the online service keeps
-- them, the visitor's own rows in gold.
local board = player.openranking(g_player, "score")
sys.wait(board)
