-- The ring steward by the south entry (talk to him): the town's practice bout (arena02.arml). A
-- visitor with no mob cores borrows the ring's two (ring_loan.itml); the visitor picks a line-up
-- and the bout is fought in the ring on screen. When its result is read, the arena sends the
-- visitor back to the town's south gate.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
if player.countitem(g_player, {"1000001", "1000025"}) == 0 then
  for i = 0, 1 do
    sys.log("ev_town_ring: lent " .. i .. " to " .. tostring(player.additem(g_player, "ring_loan.itml", i, "bag", true)))
  end
end
local pick = player.openselectmobcore(g_player, 0, 255, 2, "g_RingMine", "g_RingComment")
sys.wait(pick)
local mine = var.get("g_RingMine")
if not mine or mine == "" then
  sys.log("ev_town_ring: no line-up chosen")
  player.leaveevent(g_player)
  return
end
local bout = sys.makeArml("arena02.arml", player.getUserName(g_player), mine)
sys.log("ev_town_ring: to the ring with " .. mine)
sys.taskChange("arena", bout, "map", "01_town.mpml", "0")
player.leaveevent(g_player)
