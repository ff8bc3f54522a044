-- Mira says goodbye face to face: her portrait slides in on the right, her lips move while her
-- farewell prints, the visitor answers with his own line (his lips moving while it prints), she
-- smiles, and both portraits slide out before a caution closes the scene.
-- The visitor stands while they speak, and the whole yard while the caution is read.
player.enterevent(g_player)
bust.load("r", "bust_mira.viml")
sys.wait(bust.in_("r"))
local said = msg.say("common", "farewell")
bust.say("r", said)
sys.wait(said)
-- The visitor's answer, looking down the road: the traveller's line (key 100), on his own lips.
local reply = msg.say("town", 100)
local lips = char.say(char.player_char(), reply, "em01")
sys.wait(reply, lips)
msg.clear()
sys.log("ev_town_bust: the visitor answers")
bust.emotion("r", "em01")
sys.wait(bust.animation("r", "bow", 0, "!end"))
sys.wait(bust.out("r"))
sys.wait(bust.clear())
sys.log("ev_town_bust: the portraits are out")
-- The yard stands still while the caution is read; only this scene goes on.
map.suspend(g_player, g_entity)
sys.log("ev_town_bust: the yard " .. (map.issuspended() and "stands still" or "moves on"))
sys.wait(player.opencaution(g_player, "See you soon!"))
map.resume()
player.leaveevent(g_player)
