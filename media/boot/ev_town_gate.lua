-- The gate keeper's greeting: the camera leaves the player and rises over the south wall, looks
-- along the yard to the gate and leans a little; Mira slides in on the left, bows and speaks
-- while the bell shakes the view and flashes and the view drifts to the gate; then the camera
-- comes back to the visitor, Mira slides out and the player's camera takes over again. Last the
-- keeper writes the visitor into the gate book by name, trade and level, and tells a hero fit to
-- train as a Warrior that the watch takes them. A first-time visitor has the Meadow Gate marked
-- on the waystone on the square, and the watch's sparring bout is posted on the quest board.
-- Then the gate book goes to the guild's register with the online service.
-- The visitor stands for the scene: no gauges or radar, the keys only turn the message pages.
sys.dofile("ev_town_view.lua")
player.enterevent(g_player)
TakeView()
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
camera.moveto_focus(0, 2.5, 12, 45)
sys.wait(said)
-- The greeting is over: its box goes, so it does not hang over the visitor's walk.
msg.clear()

GiveViewBack(40)
sys.wait(bust.out("l"))
sys.log("ev_town_gate: Mira is out")
sys.wait(bust.clear())
player.leaveevent(g_player)
sys.log("ev_town_gate: the camera is the player's again")

-- The gate book: the visitor by name, trade and level, and a word for a hero whose calling
-- allows the Warrior's.
local name = player.getHeroName(g_player, player.getHero(g_player))
local job, level = player.heroJob(g_player), player.heroLv(g_player)
player.notice(g_player, "The gate keeper writes in: " .. name .. ", " .. job .. ", level " .. level ..
  ".")
if player.heroJobChk(g_player, "WAR") then
  player.notice(g_player, "\"The watch takes Warriors - ask at the guild.\"")
end
sys.log("ev_town_gate: " .. name .. " is written in as " .. job .. " " .. level)

-- The Meadow Gate's stone: the story marks it by the hero's "scWay" variable (the game mode's
-- scope), free play by the player's waypoint list.
if not player.findwaypt(g_player, 2) then
  var.set(var.mod("Way2"), true)
  player.addwaypt(g_player, 2)
  var.set("hrWatchTrial", true)
  player.notice(g_player,
    "The keeper marks the Meadow Gate on the waystone and posts a sparring bout on the quest board.")
  sys.log("ev_town_gate: the Meadow Gate is marked")
end

-- The gate book goes to the guild's register with the online service (the name in base64, as the
-- service takes names) once the keeper has written it, and he waits for its answer; when the
-- service cannot be reached, the visitor is written in on paper only.
player.enterevent(g_player)
sys.wait(sys.timer_f(30))
local sent = sys.httprequest("g_GateReply", {mode = "register", name = sys.encode_base64(name), job = job,
  level = tostring(level)})
sys.wait(player.openwaitresponse(g_player, sent, "g_GateReply", "g_GateResult"))
sys.log("ev_town_gate: the guild's register answered " ..
  (g_GateResult and g_GateResult.resultCode or "nothing"))
player.leaveevent(g_player)
