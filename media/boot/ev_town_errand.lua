-- The storekeeper's errand (talk to her by the east stall): a red chest and a dropped herb appear
-- by the stalls, the cellar door slides aside and a green slime crawls out; she asks for help
-- (the row picked comes back in g_switch, -1 when cancelled). The ids and the answer go to the log.
map.addMapItem("normal", "red", -1, 6.5, 0, -5, 0, 0, -1)
map.addMapItem("normal:1", "null", 900, 4.5, 0, -6, 0, 0, 1)
sys.log("ev_town_errand: chests " .. map.countBox())
sys.wait(entity.moveto(10, -9.5, 0, 3.4, 30))
local slime = map.addEnemy(1, 3, {}, -7.5, 0, 2, 1, 0, 0)
sys.log("ev_town_errand: slime " .. tostring(slime))
sys.wait(msg.say("town", "errand"))
sys.wait(msg.switch(true, "", {"‚Ü‚©‚¹‚Ä", "‚Ü‚½‚ ‚Æ‚Å"}))
sys.log("ev_town_errand: g_switch " .. tostring(g_switch))
if g_switch == 0 then
  sys.wait(msg.say("town", "errand_yes"))
else
  sys.wait(msg.clear())
end
