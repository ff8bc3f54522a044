-- The tamer's hut: the hero's mob cores, their keys and their AI rules.
local editor = player.openeditmobcore(g_player)
sys.wait(editor)
sys.log("ev_town_mobcore: the mob-core editor closed")
