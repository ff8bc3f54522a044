-- The ring steward by the south entry (talk to him): the town's practice bout (arena02.arml). A
-- visitor with no mob cores borrows the ring's two (ring_loan.itml); the visitor picks a line-up
-- and the bout is fought in the ring on screen, Oren the ferryman watching. When its result is
-- read, the arena sends the visitor back to the town's south gate.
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
-- Oren the ferryman, whose old slime the bout is fought against, walks over with the visitor to
-- watch. He has never travelled with him, so he joins the user's heroes from his record; he goes
-- along only until the bout is fought (his check), and stays by the ring after it. No summoned
-- beast of the visitor's may come into the ring's yard.
local oren = 3
if player.countpartner(g_player, "hero", oren) == 0 then
  player.bindpartner(g_player, "hero", oren,
    "if var.get('hrRingBout') then sys.log('ev_town_ring: Oren stays by the ring') return false end return true")
end
player.removepartner(g_player, "mob|summon")
sys.log("ev_town_ring: " .. player.getHeroName(g_player, player.getHero(g_player, oren)) .. " comes to watch, on the roll " ..
  tostring(player.findHero(g_player, oren) ~= nil) .. ", " .. player.countpartner(g_player, "hero", oren) .. " along")
var.set("hrRingBout", true)
-- The bout takes the rest of the day: the roads the visitor cleared fill again by evening, and
-- the market has its whole stock out again.
player.clearMapState(g_player)
player.resetshop(g_player, "shop_town")
-- Into the ring: while the town fades out the view narrows on the ring's gate and tips a little.
camera.setfovto(40, 30, false)
camera.setbankto(6, 30, false)
sys.log("ev_town_ring: into the ring, the view narrows")
sys.taskChange("arena", bout, "map", "01_town.mpml", "0")
player.leaveevent(g_player)
