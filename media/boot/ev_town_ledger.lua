-- The inn's ledger by the south entry (talk to it): the innkeeper settles the hero's account. He
-- writes the guest in by name and trade, pays for the crates carried up from the ford, leaves a
-- healing herb on the counter, writes the hero into the guild's roll as a Brave and reads the
-- roll back, marks the meadow on the hero's map and keeps a room for Mira when she may travel
-- with him. The guest rests (his wounds and ailments are gone, his gear mended), the storehouse
-- is looked up for him; the innkeeper names the room a
-- fallen hero wakes in and warns a guest who goes unarmed; then the ledger is closed and the game
-- saved with the place the guest rests at. Each step goes to the log.
local level = player.heroLv(g_player)
sys.log("ev_town_ledger: level " .. level)
local guest = player.getHeroName(g_player, player.getHero(g_player))
sys.log("ev_town_ledger: guest " .. guest .. " (hero " .. player.getHeroID(g_player) .. "), " ..
  player.heroJob(g_player))
local paid = player.modifyMoney(g_player, 120, true)
sys.log("ev_town_ledger: paid " .. tostring(paid) .. ", money " .. player.getMoney(g_player))
-- The sum in the game's own currency sign.
sys.log("ev_town_ledger: the crates paid at 120 " .. sys.string("currency"))
local herb = player.additem(g_player, 1, "rand:7", "bag|depot", true)
sys.log("ev_town_ledger: herb " .. herb .. ", herbs " .. player.countitem(g_player, 1))
sys.log("ev_town_ledger: spare herbs " .. player.countitem_ex(g_player, {"1"}))
-- Every guest of the party signs the ledger, the user's own seats and any friend's; the book
-- notes the guest's tale and checks the gear still fits its wearer.
local guests = 0
while player.getPlayer(guests) do
  guests = guests + 1
end
sys.log("ev_town_ledger: " .. guests .. " guest(s), tale " .. tostring(player.getScml(g_player)) ..
  ", gear fits " .. tostring(player.updateequip(g_player)))
player.notice(g_player, "The innkeeper closes his ledger.", true)
-- Settled: the inn's mark goes from the radar.
map.deleteplate("inn")
sys.log("ev_town_ledger: brave " .. tostring(player.learnjob(g_player, "BRV", true)))
-- A hero on the guild's roll grows by the guild's own experience curve from now on.
player.setexptable(g_player, "hero")
sys.log("ev_town_ledger: jobs " .. player.heroJobNum(g_player) .. ", brave at level " ..
  player.getJobLv(g_player, "BRV"))
player.filltrod(g_player, "visible", 1, 1)
-- The innkeeper shows a new guest how to pack for the road (Deep Pockets, bag +2), once; the
-- passives worn must still fit the hero's points.
local pockets = 100
if not player.findpassive(g_player, pockets) then
  player.learnpassive(g_player, pockets)
end
sys.log("ev_town_ledger: deep pockets " .. tostring(player.findpassive(g_player, pockets)) .. ", passives fit " ..
  tostring(player.checkpassive(g_player)))

-- Mira's room: only when the tables hold her, the user may have her and she may go along.
local mira = 2
if player.definedHero(g_player, mira) and player.checkFPPC(g_player, mira) and
    player.partnervalid(g_player, player.getHero(g_player, mira)) and
    player.countpartner(g_player, "hero", mira) == 0 then
  player.bindpartner(g_player, "hero", mira)
end
sys.log("ev_town_ledger: partners " .. player.countpartner(g_player, "hero", mira))
sys.log("ev_town_ledger: Mira on the roll " .. tostring(player.findHero(g_player, mira) ~= nil) .. ", bond " ..
  player.partnerquerylv(g_player, player.getHero(g_player, mira)))
local room = player.enumpartner(g_player, "hero", mira)
if room then
  sys.log("ev_town_ledger: a room for " .. player.partnername(g_player, room) .. " (hero " ..
    player.partnersource(g_player, room) .. ")")
end

-- A night's rest: the guest's wounds and ailments are gone, and the inn's boy mends his gear.
player.recoverHero(g_player)
char.recoverabnormal(char.player_char())
player.repairall(g_player)
-- The inn is where he wakes now: a return point he held from the road is given up.
player.deletetp(g_player)
sys.log("ev_town_ledger: gear mended, a return point held " .. tostring(player.tpvalid(g_player)))

-- The storehouse next door: the innkeeper notes whether the guest keeps things there, whether
-- what he keeps is within the storehouse's limits, and which of the party's heroes have a depot.
player.getDepots(g_player, "l_DepotIds", "l_DepotNames")
sys.log("ev_town_ledger: storehouse empty " .. tostring(player.isItemEmpty(g_player, "depot")) ..
  ", within its limits " .. tostring(player.checkdepot(g_player)) .. ", " .. #(l_DepotIds or {}) ..
  " hero(es) with a depot")

-- Where a fallen guest wakes, and a word for one who goes unarmed.
local inn = player.rptinfo(g_player, player.getDefaultRPTid(g_player))
player.notice(g_player, "Your room is kept at " .. inn .. ".", true)
if not player.checkWR(g_player) then
  player.notice(g_player, "The innkeeper frowns: the road is no place to go unarmed.", true)
end

-- Before the ledger is sealed the guild's check goes over the guest's record: stats, trades
-- and pack as the book wrote them.
sys.log("ev_town_ledger: the record checks out " .. tostring(player.bind(g_player)))
-- The game resumes where the guest rests.
local map, place = player.getBindMpmlName(g_player), player.getBindState(g_player)
sys.log("ev_town_ledger: rests at " .. map .. " " .. place)
local saved = player.save(g_player, {map, place})
sys.log("ev_town_ledger: saved " .. tostring(saved))
-- A save that failed (a full disk, a folder that cannot be written) is told to the guest.
if not saved then
  player.notice(g_player, sys.string("save_failed"), true)
end
