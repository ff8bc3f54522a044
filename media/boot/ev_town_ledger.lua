-- The inn's ledger by the south entry (talk to it): the innkeeper settles the hero's account. He
-- pays for the crates carried up from the ford, leaves a healing herb on the counter, writes the
-- hero into the guild's roll as a Brave and reads the roll back, marks the meadow on the hero's
-- map and sends word to Mira, then the ledger is closed and the game saved. Each step goes to
-- the log.
local level = player.heroLv(g_player)
sys.log("ev_town_ledger: level " .. level)
local paid = player.modifyMoney(g_player, 120, true)
sys.log("ev_town_ledger: paid " .. tostring(paid) .. ", money " .. player.getMoney(g_player))
local herb = player.additem(g_player, 1, "rand:7", "bag|depot", true)
sys.log("ev_town_ledger: herb " .. herb .. ", herbs " .. player.countitem(g_player, 1))
player.notice(g_player, "The innkeeper closes his ledger.", true)
sys.log("ev_town_ledger: brave " .. tostring(player.learnjob(g_player, "BRV", true)))
sys.log("ev_town_ledger: jobs " .. player.heroJobNum(g_player) .. ", brave at level " ..
  player.getJobLv(g_player, "BRV"))
player.filltrod(g_player, "visible", 1, 1)
if player.countpartner(g_player, "hero", 2) == 0 then
  player.bindpartner(g_player, "hero", 2)
end
sys.log("ev_town_ledger: partners " .. player.countpartner(g_player, "hero", 2))
sys.log("ev_town_ledger: saved " .. tostring(player.save(g_player, true)))
