-- The arena board by the south gate: the entries other tamers left with the online service. The
-- visitor picks one to challenge, chooses a line-up of their own mob cores, and the board's
-- keeper plays the bout out on paper.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
local board = player.openarenalist(g_player, "arena", "challenge", "g_ArName", "g_ArCores")
sys.wait(board)
local rival = var.get("g_ArName")
if not rival or rival == "" then
  sys.log("ev_town_arena: no entry chosen")
  player.leaveevent(g_player)
  return
end
sys.log("ev_town_arena: challenging " .. rival)
local pick = player.openselectmobcore(g_player, 0, 255, 2, "g_ArMine", "g_ArComment")
sys.wait(pick)
local mine = var.get("g_ArMine")
if not mine or mine == "" then
  sys.log("ev_town_arena: no line-up chosen")
  player.leaveevent(g_player)
  return
end
local bout = sys.makeArml(player.getUserName(g_player), mine, rival, var.get("g_ArCores"))
local winner = sys.simulateArena(bout)
sys.log("ev_town_arena: the bout against " .. rival .. " went to " .. (winner ~= "" and winner or "nobody"))
local told
if winner == "" then
  told = "The bout against " .. rival .. " ended without a winner."
else
  told = "The bout against " .. rival .. " went to " .. winner .. "."
end
sys.wait(player.opencaution(g_player, told))
player.leaveevent(g_player)
