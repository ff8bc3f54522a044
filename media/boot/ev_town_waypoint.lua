-- The waystone on the square: Riverside itself is always known, so the stone lists it as the
-- current place; other stones the visitor has touched can be chosen as destinations, and the
-- stone takes the visitor there at once, the town's picture shattering on the way. The story
-- marks a stone known by the hero's "scWay" variable, free play by the player's waypoint list.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
-- A map that bars travel leaves the stone dark; a return point the hero holds is kept.
if not player.useabletp(g_player) then
  sys.wait(player.opencaution(g_player, "The waystone is dark here."))
  player.leaveevent(g_player)
  return
end
sys.log("ev_town_waypoint: the stone is lit, a return point held " .. tostring(player.tpvalid(g_player)))
var.set("scWay1", true)
player.addwaypt(g_player, 1)
local stone = player.openway(g_player, "l_WayMap", "l_WayEntry", 1)
sys.wait(stone)
local dest = var.get("l_WayMap")
if not dest then
  sys.log("ev_town_waypoint: stayed")
  player.leaveevent(g_player)
  return
end
local entry = var.get("l_WayEntry")
sys.log("ev_town_waypoint: travel to " .. dest .. " (" .. entry .. ")")
-- Leaving town: the market's clock and the day's market news no longer matter.
player.deleteTimer(g_player)
var.matchdelete("g_Market")
-- The stone glows as it takes the visitor: the light is the map's, as a trap's is, not his.
local sx, sy, sz = entity.getpos(g_entity)
if sx then
  map.addEffectTR(261, sx, sy, sz)
end
-- The town's tune fades out while the stone glows, and the map's own ends with it; the meadow
-- plays its own.
sys.wait(sys.stopbgmall())
map.endbgm()
-- The yard keeps what happens in it between visits, but what lies about is swept up while the
-- visitor is away.
map.deleteMapItem()
-- Far from the yard, none of its props is needed again soon: the cached ones are let go.
map.clearCache()
sys.log("ev_town_waypoint: the stone glows, the town's tune ends")
-- Where each stone sets a visitor down: the square's is the town's south entry (its begin
-- point), the Meadow Gate's stands on its own spot at the meadows' south end, facing up the
-- meadow (a place x:y:z with its facing).
local arrivals = {square = 0, gate = "-6:0:-10:0:0:1"}
player.leaveevent(g_player)
-- A visitor alone at play makes the trip as his own event; with friends at play the stone takes
-- the whole party.
if not player.getPlayer(1) then
  sys.log("ev_town_waypoint: the visitor travels alone")
  map.toEvent(g_player, dest, arrivals[entry] or 0, "smash")
else
  map.mapChange(g_player, dest, arrivals[entry] or 0, "smash")
end
