-- The waystone on the square: Riverside itself is always known, so the stone lists it as the
-- current place; other stones the visitor has touched can be chosen as destinations. The story
-- marks a stone known by the hero's "scWay" variable, free play by the player's waypoint list.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
var.set("scWay1", true)
player.addwaypt(g_player, 1)
local stone = player.openway(g_player, "l_WayMap", "l_WayEntry", 1)
sys.wait(stone)
local map = var.get("l_WayMap")
if map then
  sys.log("ev_town_waypoint: travel to " .. map .. " (" .. var.get("l_WayEntry") .. ")")
else
  sys.log("ev_town_waypoint: stayed")
end
player.leaveevent(g_player)
