-- The meadow's slime bounty: every slime the hero slays counts toward the reward the guild pays.
-- It stays in place (returns true) until the bounty of ten is reached.
local slain = (var.get("frSlimeBounty") or 0) + 1
var.set("frSlimeBounty", slain)
sys.log("slime bounty", slain)
return slain < 10
