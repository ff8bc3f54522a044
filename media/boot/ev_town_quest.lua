-- The guild's quest board by the north gate: the visitor may take one of the open requests. The
-- watch's sparring bout, once taken, is fought at the Meadow Gate (ev_town_sparring.lua).
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
player.notice(g_player, player.questcount(g_player) .. " requests are pinned to the board.")
local board = player.openquest(g_player)
sys.wait(board)
local id = var.get("hrQuestID")
if id then
  sys.log("ev_town_quest: current quest " .. id .. ", " .. sys.questname(id))
else
  sys.log("ev_town_quest: no quest taken")
end
player.leaveevent(g_player)
