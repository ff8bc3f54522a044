-- The death script of the ring's old slime in the watch's sparring bout at the Meadow Gate: the
-- quest is won, its reward goes to the bag and into the quest log, and the board's current
-- quest is cleared. The watch points out how many slimes are still about the meadow.
local got = player.questfinish(g_player, 3, var.get("hrQuestSeed") or 0)
sys.log("ev_town_sparred: the bout is won, reward " .. tostring(got))
var.delete("hrQuestID")
-- The bout is over: the visitor's trades are his own again.
player.exddtor(g_player)
sys.log("ev_town_sparred: the visitor's trades are given back at level " .. player.heroLv(g_player))
-- Where the old slime fell lie the coins the watch bet on the bout, for whoever picks them up.
local fx, fy, fz = char.getpos(g_visitor)
if fx then
  map.addMapItem("money", "null", 900, fx, fy, fz, 0, 0, 1)
  sys.log("ev_town_sparred: the watch's bets lie where it fell")
end
-- The meadow's slimes were the news Kail woke to: with the watch's bout won, his first chapter ends.
player.endChapter(g_player)
sys.log("ev_town_sparred: chapter " .. var.get("scChapterIndex") .. " cleared " ..
  tostring(var.get("scChapterCleared1")))
-- The slime itself still counts while its death script runs.
local left = map.countGroup("enemy") - 1
sys.log("ev_town_sparred: slimes about " .. left)
if left > 0 then
  player.notice(g_player, "The watch points across the meadow: " .. left .. " more slimes about.")
end
-- The watch's record of the bout: the foe as the hero's bestiary knows it, and one of the
-- watch's cheers, the rowdier ones called more often.
local foe = sys.enemyname(g_enemyid)
sys.log("ev_town_sparred: " .. foe .. " is enemy " .. player.enemyid(g_player, foe) .. " of level " ..
  player.enemylv(g_player, foe))
local cheers = {"\"Well fought!\"", "\"The old one still has teeth!\"", "\"Again tomorrow!\""}
local cheer = sys.choose({"3", "2", "1"})
player.notice(g_player, cheers[cheer + 1] .. " - " .. sys.rand_i(2, 5) .. " of the watch cheer.")
sys.log("ev_town_sparred: the watch cheers " .. cheer)
-- The watch's captain tips the visitor from the watch's purse, a little more or less each bout,
-- and points out any chest still lying about the meadow.
local tip = math.floor(sys.rand_f(10, 20))
player.modifyMoney(g_player, tip)
player.notice(g_player, "The watch's captain tips you " .. tip .. " " .. sys.string("currency") .. ".")
sys.log("ev_town_sparred: the captain tips " .. tip .. ", chests about " .. map.countBox())
