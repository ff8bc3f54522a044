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
-- His own portrait slides in beside hers and he shows her what she taught him: the last two
-- swings of the cut, the guard, the ring put down and called in, the feint step, a hop and the
-- turning leap, each jump brought down to its landing. On a portrait the moves play in place:
-- nothing is struck, heard or left behind, and he stays where he stands.
bust.load("l", "!focushero")
sys.wait(bust.in_("l"))
sys.wait(bust.animation("l", "swdA0_1"))
sys.wait(bust.animation("l", "swdA0_2"))
sys.wait(bust.animation("l", "guard"))
-- The ring's hold goes on by itself once the hands are up; it ends with its last frame.
sys.wait(bust.animation("l", "SMaim_0", 0, "!end"))
sys.wait(bust.animation("l", "SMaim_1"))
sys.wait(bust.animation("l", "SMfeint"))
-- In the air a jump goes on falling until it lands, which a portrait never does: it is set
-- down as soon as it falls.
sys.wait(bust.animation("l", "jump0", 0, "jump2"))
sys.wait(bust.animation("l", "land"))
sys.wait(bust.animation("l", "jump4", 0, "jump2"))
sys.wait(bust.animation("l", "land"))
sys.log("ev_town_bust: the visitor shows what he learnt")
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
