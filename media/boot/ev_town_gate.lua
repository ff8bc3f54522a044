-- The gate keeper's greeting: the camera leaves the player and rises over the south wall, looks
-- along the yard to the gate and leans a little; Mira slides in on the left, bows and speaks
-- while the gate bell shakes the view and flashes; then the camera comes back to the visitor,
-- Mira slides out and the player's camera takes over again.
-- The visitor stands for the scene: no gauges or radar, the keys only turn the message pages.
player.enterevent(g_player)
camera.setmode("event")
local rise = camera.moveto_eye(0, 7, -14, 45)
camera.setfovto(45, 45)
camera.setbankto(4, 45)
sys.wait(rise)
sys.wait(camera.spline_focus({"-6", "1.5", "-4", "0", "2", "4", "0", "2.5", "10"}, 60))

bust.load("l", "bust_mira.viml")
sys.wait(bust.in_("l"))
sys.log("ev_town_gate: Mira is in")
sys.wait(bust.animation("l", "bow", 0, "!end"))
-- Her lips follow the greeting while the window prints it (a short pause until the message
-- library says it).
local said = msg.say and msg.say("town", "welcome") or sys.timer_f(45)
bust.say("l", said)
camera.shake(2, 10)
camera.blur(4, 1.08, 0xa0ffffff)
sys.wait(said)
-- The greeting is over: its box goes, so it does not hang over the visitor's walk.
msg.clear()

local hero = char.player_char()
local back = hero and camera.trace(hero, -2, 40, true, 0.15)
camera.setfovto(-1, 40)
camera.setbankto(0, 40)
if back then sys.wait(back) end
sys.wait(bust.out("l"))
sys.log("ev_town_gate: Mira is out")
sys.wait(bust.clear())
camera.setmode("auto")
player.leaveevent(g_player)
sys.log("ev_town_gate: the camera is the player's again")
