-- A townsfolk of Riverside comes out of the market: she walks to the well and on toward the
-- south gate, turns to the square, bows to the visitor, and the log notes where she stopped.
local npc = char.load("townsfolk_walker.viml", "townsfolk_market.vmod")
char.setpos(npc, 3, 0, 2)
sys.wait(char.ex(npc, "mv(3,0,-1,walkF)/mv(1,0,-3,walkF)/lk(0,0,-8)"))
local x, y, z = char.getpos(npc)
sys.log(string.format("ev_town_walk: the townsfolk stands at %.1f %.1f %.1f", x, y, z))
sys.wait(char.look(npc, -2, 0, -3))
sys.wait(char.animation(npc, "bow", 0, "!end"))
sys.log("ev_town_walk: she bowed")
