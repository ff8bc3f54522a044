-- The player's fall when neither the chapter, the mission nor free play names a death script of
-- its own: the fall is counted with the user and noted in the log.
local falls = (var.get("rgFallCount") or 0) + 1
var.set("rgFallCount", falls)
sys.log("player down", falls)
