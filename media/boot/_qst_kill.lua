-- The death script of an enemy that belongs to a quest: the quest board counts the kill.
-- g_enemyid names the enemy kind; the count lives with the user ("rg" scope).
local name = "rg_qst_kill_" .. tostring(g_enemyid)
local count = var.get(name) or 0
var.set(name, count + 1)
sys.log("quest kill", g_enemyid, count + 1)
