-- The town watch's sparring post at the Meadow Gate (the meadows' south end): a visitor who took
-- the watch's sparring bout from Riverside's quest board meets the Ferryman's old ring slime
-- (sparring_bout.arml) here. It hops out just up the road from the post, facing the
-- visitor, still worn from its last bout (a third of its life left) and dozing; the first blow
-- wakes it and it fights back. Beating it wins the quest (ev_town_sparred.lua).
if var.get("hrQuestID") ~= 3 then
  return
end
-- The post is spent for this visit: stepping in again brings out no second slime.
entity.setTrigger(0)
local fighters = {map.setupduel("sparring_bout.arml", 0)}
local hero = char.player_char()
local hx, hy, hz = char.getpos(hero)
for i, fighter in ipairs(fighters) do
  char.setpos(fighter, -6 + (i - 1) * 0.8, 0, -8.8)
  char.lookat(fighter, hx, hy, hz)
  char.sethp(fighter, math.floor(char.gethp(fighter) / 3))
  -- Dozing, it neither fights nor turns after the visitor until the first blow wakes it.
  char.aisuspend(fighter)
  char.setlooktargettype(fighter, false)
  map.setDeadScript(fighter, "ev_town_sparred.lua")
  -- A sparring bout: the beaten slime does not burst, it only fades out of the ring.
  map.setDeadAction(fighter, false, true, false)
  -- The wake-up is compiled first: a callback that would not run would leave the slime asleep.
  local wake = string.format(
    'char.setlooktargettype(%d, true) char.airesume(%d) player.notice(g_player, "The old slime wakes up - the watch cheers!")',
    fighter, fighter)
  assert(sys.loadstring(wake))
  map.setLifeCB(fighter, 0.3, wake)
end
-- The watch spars trade against trade: for the bout only the visitor's current trade counts, at
-- the level he has in it; his other trades are set aside, and what he learns in the bout does not
-- count. All of it is given back when the bout is over (ev_town_sparred.lua).
local level = player.heroLv(g_player)
local kept, fits = player.exdctor(g_player, level)
-- The watch's ladder of the day's bouts, drawn afresh: the visitor's bout is the rung of his level.
local rung = player.exdinit(g_player, 9)
sys.log("ev_town_sparring: trade against trade at level " .. level .. ", gear kept " .. tostring(kept) ..
  ", passives fit " .. tostring(fits) .. ", rung " .. rung)
player.notice(g_player, "The watch's sparring bout: the ring's old slime!")
-- The ring's medic asks a healing herb of every visitor who spars.
if player.deleteitem_ex(g_player, {"1"}, 1) == 1 then
  player.notice(g_player, "The watch's medic takes a healing herb for the ring.")
  sys.log("ev_town_sparring: a herb for the medic")
end
-- Between the visitor and the ring's slime stands the watch's straw practice slime (brk.tbl 70),
-- right where the visitor's first swing comes down; a blow knocks it over.
map.addBreakable(70, {}, (hx - 6) / 2, hy, (hz - 8.8) / 2)
sys.log("ev_town_sparring: the bout is set, " .. #fighters .. " against the visitor")
-- The watch keeps still until the visitor swings first (the attack button).
sys.wait(player.togglekey(g_player, "A"))
sys.log("ev_town_sparring: the visitor swings first, the watch calls the bout on")
-- At the watch's call the old slime wakes at once; its wake on the first blow (a map callback, an
-- action of kind 10000) is dropped, so it does not wake a second time.
for _, fighter in ipairs(fighters) do
  map.killAction(fighter, 10000)
  char.setlooktargettype(fighter, true)
  char.airesume(fighter)
end
player.notice(g_player, "The old slime wakes up - the watch cheers!")
