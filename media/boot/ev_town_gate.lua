-- The gate keeper's greeting: the camera leaves the player and rises over the south wall, looks
-- along the yard to the gate and leans a little; Mira slides in on the left, bows and speaks
-- while the bell shakes the view and flashes and the view drifts to the gate; then the camera
-- comes back to the visitor, Mira slides out and the player's camera takes over again. Last the
-- keeper asks whether the page goes to the guild's register too, writes the visitor into the
-- gate book by name, trade and level, and tells a hero fit to train as a Warrior that the watch
-- takes them. A first-time visitor has the Meadow Gate marked on the waystone on the square, and
-- the watch's sparring bout is posted on the quest board (marked on the radar). Then the page
-- goes to the guild's register with the online service, when the visitor agreed.
-- The visitor stands for the scene: no gauges or radar, the keys only turn the message pages.
sys.dofile("ev_town_view.lua")
player.enterevent(g_player)
TakeView()
local rise = camera.moveto_eye(0, 7, -14, 45)
camera.setfovto(45, 45)
camera.setbankto(4, 45)
sys.wait(rise)
sys.wait(camera.spline_focus({"-6", "1.5", "-4", "0", "2", "4", "0", "2.5", "10"}, 60))

-- The stroller of the south row stops on her round and stands to listen while the bell rings
-- and Mira speaks.
local stroller = entity.getbindcharacter(entity.find(302))
if stroller then
  ai.suspend(stroller, "stand")
  sys.log("ev_town_gate: the stroller stops to listen")
end

bust.load("l", "bust_mira.viml")
sys.wait(bust.in_("l"))
sys.log("ev_town_gate: Mira is in")
-- The keeper bows with her, and stands up again when the greeting is over.
entity.animation("bow")
sys.wait(bust.animation("l", "bow", 0, "!end"))
-- Her lips follow the greeting while the window prints it (a short pause until the message
-- library says it).
local said = msg.say and msg.say("town", "welcome") or sys.timer_f(45)
bust.say("l", said)
camera.shake(2, 10)
camera.blur(4, 1.08, 0xa0ffffff)
-- The bell startles the stroller: she hops a step back, facing the gate, and stands again.
if stroller then
  char.blowoff(stroller, 0, 0, -1, 0.15, 0.7, 0.1)
  -- A short hop, not a float: she comes down at a townsperson's own weight.
  char.setgravity(stroller, -0.025)
  sys.log("ev_town_gate: the bell startles the stroller")
end
camera.moveto_focus(0, 2.5, 12, 45)
sys.wait(said)
-- The greeting is over: its box goes, so it does not hang over the visitor's walk.
msg.clear()
entity.animation("stand")

GiveViewBack(40)
if stroller then
  ai.resume(stroller)
  sys.log("ev_town_gate: the stroller walks on")
end
sys.wait(bust.out("l"))
sys.log("ev_town_gate: Mira is out")
sys.wait(bust.clear())
player.leaveevent(g_player)
sys.log("ev_town_gate: the camera is the player's again")

-- The gate book: the visitor by name, trade and level. The book numbers a visitor's page by the
-- name's check sum and seals the entry with the digest of name, trade and level, so the guild's
-- register can tell a copied page.
local name = player.getHeroName(g_player, player.getHero(g_player))
local job, level = player.heroJob(g_player), player.heroLv(g_player)
local page = sys.cr(name) % 97 + 1
local seal = sys.so(name .. ":" .. job .. ":" .. level)
sys.log("ev_town_gate: page " .. page .. ", sealed " .. string.sub(seal, 1, 8))

-- Before he writes, the keeper asks whether the page goes to the guild's register with the
-- online service too (the cursor starts on sending; cancel keeps it on paper); he sends it only
-- with the whole party by the gate. A visitor with a guild card is told the register knows them.
player.enterevent(g_player)
sys.wait(sys.timer_f(30))
local together = player.isGathers(g_player, 6)
local card = player.isOnlineRegistered(g_player)
-- He looks the visitor over where he stands (the one character the seat plays).
local vx, vy, vz = char.getpos(player.getCharacter(g_player))
sys.log(string.format("ev_town_gate: character %d at %.1f %.1f", player.getCharacterIndex(g_player), vx, vz))
sys.log("ev_town_gate: the party by the gate " .. tostring(together) .. ", guild card " .. tostring(card) ..
  ", online " .. tostring(player.isOnline(g_player)))
msg.switch_header_reserve(card and "The register knows you - send the page?" or "Send the page to the guild?")
msg.switch_index_reserve(0)
sys.wait(msg.switch(true, "", {"Send it", "Paper only"}))
local send = together and g_switch == 0
sys.log("ev_town_gate: the visitor chose " .. tostring(g_switch))

-- He writes the visitor in, with a word for a hero whose calling allows the Warrior's.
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
  -- The board with the bout gets its mark on the radar, where the board itself stands.
  local board = entity.find(45)
  local bx, by, bz = entity.getpos(board)
  map.addplate("practice", bx, by, bz)
  sys.log(string.format("ev_town_gate: the quest board %d is marked at %.1f %.1f", entity.getid(board), bx, bz))
end

-- The page goes to the register (the name in base64, as the service takes names) and he waits
-- for its answer; when the service cannot be reached, the visitor is written in on paper only.
if send then
  local sent = sys.httprequest("g_GateReply", {mode = "register", name = sys.encode_base64(name), job = job,
    level = tostring(level), page = tostring(page), seal = seal})
  sys.wait(player.openwaitresponse(g_player, sent, "g_GateReply", "g_GateResult"))
  local code = g_GateResult and g_GateResult.resultCode or "nothing"
  sys.log("ev_town_gate: the guild's register answered " .. code)
  if code == "nothing" or string.find(code, "^err_") then
    sys.alert("ev_town_gate: page " .. page .. " is kept on paper only")
    -- The page goes on the visitor's list for the guild's board, sent when he is next signed in.
    player.addrequest(g_player, {mode = "register", name = sys.encode_base64(name), page = tostring(page),
      seal = seal})
  end
end
player.leaveevent(g_player)
