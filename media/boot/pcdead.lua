-- The player's fall when neither the chapter, the mission nor free play names a death script of
-- its own: the fall is counted and noted in the log, with whoever dealt the last
-- blow when there was one (a body turned to stone and broken has none). A fall in a mission loses
-- it: the game goes back to the mission select, which reloads the user from the save, so that the
-- next mission has the hero as he was before this one, on his feet (not the fallen body).
local falls = (var.get("rgFallCount") or 0) + 1
var.set("rgFallCount", falls)
sys.log("player down", falls)
local killer = player.getkiller(g_player)
if killer then
  sys.log("player down: felled by " .. killer)
end
if player.getGameMode(g_player) == "mission" then
  sys.log("player down: the mission is lost")
  sys.taskChange("missionselect", "PlayerReload")
end
