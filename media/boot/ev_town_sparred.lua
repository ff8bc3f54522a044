-- The death script of the ring's old slime in the watch's sparring bout by the north gate: the
-- quest is won, its reward goes to the bag and into the quest log, and the board's current
-- quest is cleared.
local got = player.questfinish(g_player, 3, var.get("hrQuestSeed") or 0)
sys.log("ev_town_sparred: the bout is won, reward " .. tostring(got))
var.delete("hrQuestID")
