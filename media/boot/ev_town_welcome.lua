-- Riverside welcome: the camera leaves the visitor, swings up over the south wall and sweeps
-- along the market yard to the north gate, where porters carry a crate along the gate and set it
-- down by its post (errands.etml's porters' crate), and take it in while the view comes back. The gate bell rings: the gate's torches are
-- lit, the view jolts until the bell is caught and flashes a blur; then it drifts back to the
-- visitor, the torches go out and the player has his view again.
local view, problem = sys.loadfile("ev_town_view.lua")
if not view then
  sys.log("ev_town_welcome: " .. tostring(problem))
  return
end
view()
TakeView()
-- The gauges make way for the view while it sweeps, and the screen is framed as a scene: a black
-- bar over its top and its bottom, a twelfth of its height each.
player.show_gauge(g_player, false)
local sw, sh = sys.getBaseScreenW(), sys.getBaseScreenH()
local bars = {sprite.load("black"), sprite.load("black")}
for i, bar in ipairs(bars) do
  sprite.setsize(bar, sw, sh / 12)
  sprite.setpos(bar, 0, i == 1 and 0 or sh - sh / 12)
end
sys.log(string.format("ev_town_welcome: the view is framed by bars of %d x %d", sprite.getW(bars[2]),
  sprite.getH(bars[2])))

-- Up and back over the yard, then the eye swings round the yard while its focus follows the
-- lane to the gate.
local rise = camera.moveto_eye(0, 7, -14, 45)
camera.setfovto(45, 45)
sys.wait(rise)
-- The eye's path: from the south wall a fifth of the way round the yard's middle, and back.
local sx, sy, sz = vec3.rotate(0, 7, -14, 20)
local swing = camera.spline_eye({"0", "7", "-14", tostring(sx), tostring(sy), tostring(sz), "0", "7", "-14"},
  150)
local look = camera.spline_focus({"-6", "1.5", "-4", "0", "2", "4", "0", "2.5", "10", "4", "2", "4"}, 150)

-- The porters' crate, a broad low one, is carried along the gate and set down by its west post.
local crate = entity.load("errands.etml", 6, 0, 0, 0, 0, 0, 1, 1.4, 0.8, 1.4)
entity.setpos(crate, 1.6, 0, 11.7)
entity.setdir(crate, 0, 0, -1)
sys.wait(entity.moveto(crate, -1.1, 0, 11.7, 90))
sys.wait(entity.rotationto(crate, 90, 30))
-- The porters give it a last nudge, square to the post.
entity.rotation(crate, 5)
local cx, cy, cz = entity.getpos(crate)
sys.log(string.format("ev_town_welcome: the crate is set down at %.1f %.1f %.1f", cx, cy, cz))
sys.wait(swing, look)

-- The gate bell: its torches lit, a jolt until the bell is caught, and a white blur that fades.
local torches = {map.addManagedEffect(102, -1.8, 2.6, 12), map.addManagedEffect(102, 1.8, 2.6, 12)}
-- At the first stroke the whole yard stops for a breath, slowed to half pace, and the visitor
-- looks up; the view goes on at the yard's own pace when the yard moves again. From the bell until the view is his again the visitor's keys
-- do not move him.
player.toggle_input(g_player, false)
-- The hold's steps, one a line; compiled first, line by line: a hold that would not run must not
-- stop the yard.
local hold = {string.format('char.emotion(%d, "em01")', char.player_char()), "map.setfps(15)",
  "sys.wait(sys.timer_f(6))", "map.setfps()", 'sys.log("ev_town_welcome: the yard holds its breath at the bell")'}
local line = 0
local held, problem = load(function()
  line = line + 1
  if hold[line] then
    return hold[line] .. "\n"
  end
end, "the bell's hold")
if held then
  map.suspend(g_player, table.concat(hold, "\n"))
else
  sys.log("ev_town_welcome: the bell's hold " .. problem)
end
sys.wait(sys.timer_f(1))
sys.log("ev_town_welcome: at the bell the yard " .. (map.issuspended() and "still stands" or "moves on"))
local jolt = camera.shake(2, 60)
-- The stroke shakes dust off the gate's lintel, puff after puff along it (each puff started a
-- little further on, so they do not rise in step).
for x = -1.5, 1.5 do
  map.addEffectTL(301, x, 3.2, 12.1)
end
-- With the bloom on, the lit torches glare already: the flash is kept softer.
local flash = player.blur(g_player, 20, sys.bloom() and 1.04 or 1.08, 0xa0ffffff)
sys.wait(sys.timer_f(20))
sys.cancel(jolt)
sys.wait(flash)

-- Back to the visitor and to the map's own view.
GiveViewBack(40)
player.toggle_input(g_player, true)
player.show_gauge(g_player, true)
for _, bar in ipairs(bars) do
  sprite.delete(bar)
end
-- While the view came back, the porters took the crate in through the gate.
entity.delete(crate)
sys.log("ev_town_welcome: the porters took the crate in")
for _, torch in ipairs(torches) do
  map.deleteManagedEffect(torch)
end
sys.log("ev_town_welcome: the view is the player's again")
