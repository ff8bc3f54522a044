-- A townsfolk of Riverside comes out of the market: she walks to the well and on toward the
-- south gate, giving way to anyone in her path and never shoved aside, turns to the square, then
-- to the visitor, bows and smiles; the log notes where she stopped and on which hand she saw
-- him. Then she goes back into the market, calling out that it shuts at sundown: the market's
-- clock counts down on the screen, and at zero the store closes for the night.
local npc = char.load("townsfolk_walker.viml", "townsfolk_market.vmod")
-- She belongs to the market door (this entity) and steps out at the stall beside it; the door
-- keeps her name in the map's own names.
entity.bindcharacter(npc)
local door = entity.find(303)
local own = char.getid(entity.getbindcharacter(door))
sys.log("ev_town_walk: " .. entity.get_unique_name("walker") .. " is character " .. own ..
  (own == npc and ", the door's own" or ", a stranger"))
char.setpos(npc, 3, 0, 2)
char.lookat(npc, 3, 0, -1)
char.setpushtype(npc, 10)
sys.wait(char.movetoB(npc, 3, 0, -1))
sys.wait(char.movetoB(npc, 1, 0, -3))
sys.wait(char.lookF(npc, 0, 0, -8, 15))
local x, y, z = char.getpos(npc)
sys.log(string.format("ev_town_walk: the townsfolk stands at %.1f %.1f %.1f", x, y, z))
local hero = char.player_char()
if hero then
  local hx, hy, hz = char.getpos(hero)
  sys.log("ev_town_walk: the visitor is on her " .. (char.checkLR(npc, hx, hy, hz) and "left" or "right"))
  sys.wait(char.look(npc, hx, hy, hz))
end
local bow = char.animation(npc, "bow", 0, "!end")
sys.log("ev_town_walk: she is in her " .. char.getanimation(npc))
sys.wait(bow)
char.emotion(npc, "em01")
sys.log("ev_town_walk: she bowed")
-- Her back to the visitor, facing the door she came out of, then the way back past the stall.
local dx, dy, dz = vec3.normalize(3 - x, 0, 2 - z)
char.setdir(npc, dx, dy, dz)
local fx, fy, fz = char.getdir(npc)
local ex, ey, ez = entity.getdir(door)
sys.log(string.format("ev_town_walk: she turns to door %d (%.2f %.2f, the door faces %.2f %.2f)",
  entity.getid(door), fx, fz, ex, ez))
sys.wait(char.ex(npc, "mv(2,0,-2,walkF)/lk(3,0,2)"))
-- Round the stall's corner with her pack, turning slowly, then in by the door.
sys.wait(char.movetoA(npc, 2.6, 0, -1.6, "walkF", "stand", 6))
-- Her pack knocks the stall's rat trap as she rounds it: its spikes snap up beside her.
map.addTrapHit("spikes", 4.2, 0, -1.6)
sys.log("ev_town_walk: the stall's rat trap snaps")
sys.wait(char.moveto(npc, 3, 0, -1))
if player.getTimerRest(g_player) < 0 then
  player.notice(g_player, "\"The market shuts at sundown - don't dawdle!\"")
  -- The clock's script is compiled first: one that would not run must not go on the clock.
  local shut = 'var.set("g_MarketShut", true) player.notice(g_player, "The market has shut for the night.")'
  local ok, problem = loadstring(shut, "market clock")
  if ok then
    player.createTimer(g_player, 2700, shut)
  else
    sys.log("ev_town_walk: the market clock's script " .. problem)
  end
  -- She waits at her door until her call has been heard.
  sys.wait(player.waitnotice(g_player))
end
-- The door shuts behind her once she stands on its inner side.
local inside = entity.doorcloseable(entity.getbindcharacter(door))
char.delete(char.entity_char())
sys.log("ev_town_walk: she went back into the market" .. (inside and ", the door shut behind her" or ""))
