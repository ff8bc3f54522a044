-- The Riverside job guild: the clerk lets the visitor change jobs, then set job skills and
-- passives, and last shows the formation board of the attribute shifts.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
local change = player.openjobchange(g_player)
sys.wait(change)
sys.log("ev_town_guild: the job change window closed")
local skills = player.openjobskill(g_player)
sys.wait(skills)
sys.log("ev_town_guild: the job skill window closed")
local passives = player.openpassive(g_player)
sys.wait(passives)
sys.log("ev_town_guild: the passive window closed")
local shifts = player.openshiftinfo(g_player)
sys.wait(shifts)
sys.log("ev_town_guild: the shift window closed")
player.leaveevent(g_player)
