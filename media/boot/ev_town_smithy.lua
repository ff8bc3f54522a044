-- The smith by the south entry (talk to her): on the first visit she hands over the pieces
-- left with her for the hero (smith_work.itml), then offers her work on the hero's bag, one
-- window after another: repair, fitting parts into slots (and taking them out), takedown,
-- refining and buildup; last the blades kept in the storehouse, built up where they lie (the
-- window's tabs are the weapon kinds). Each window closes with cancel; each step goes to the log.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
if not var.get("evSmithConsigned") then
  for i = 0, 3 do
    local got = player.additem(g_player, "smith_work.itml", i, "bag", true)
    sys.log("ev_town_smithy: consigned " .. i .. " to " .. tostring(got))
  end
  -- The second seasoned sword has no room in a traveller's pack: it goes to the storehouse.
  local stored = player.additem(g_player, "smith_work.itml", 4, "depot", true)
  sys.log("ev_town_smithy: consigned 4 to the storehouse " .. tostring(stored))
  sys.log("ev_town_smithy: consigned 5 to " .. tostring(player.additem(g_player, "smith_work.itml", 5, "bag", true)))
  var.set("evSmithConsigned", true)
end
-- Her sign quotes what mending every blade and ring in the bag would cost.
local quote = player.repairallprice(g_player)
sys.log("ev_town_smithy: mending all would cost " .. quote)
sys.wait(player.opencaution(g_player, "Brannoch's smithy - mended, fitted, refined and built up. All mended: " ..
  quote .. "."))
local work = {
  {"repair", player.openrepair},
  {"combining", player.opencombining},
  {"takedown", player.opentakedown},
  {"refining", player.openrefining},
  {"buildup", player.openbuildup},
}
for _, step in ipairs(work) do
  sys.wait(step[2](g_player, "bag"))
  sys.log("ev_town_smithy: the " .. step[1] .. " window closed, money " .. player.getMoney(g_player))
end
sys.wait(player.openbuildup(g_player, "depot", "weapon"))
sys.log("ev_town_smithy: the storehouse buildup window closed")
player.leaveevent(g_player)
