-- The meadow's slime bounty: every slime the hero slays counts toward the reward the guild pays.
-- From the first slime the guild gives the hunter three minutes for the other nine: the timer
-- counts them down on the screen and, run out, starts the count again. Each slime's notice tells
-- the count and the time left. It stays in place (returns true) until the bounty of ten is
-- reached; then the timer goes and the guild pays.
local slain = (var.get("frSlimeBounty") or 0) + 1
var.set("frSlimeBounty", slain)
sys.log("slime bounty", slain)
if slain == 1 then
  player.createTimer(g_player, 5400,
    'var.set("frSlimeBounty", 0) player.notice(g_player, "The slime bounty\'s time ran out.")')
end
local count = string.format("%s %d of 10", sys.enemyname(g_enemyid), slain)
if player.getTimerRest(g_player) > 0 then
  local minutes, seconds = player.getTimerRestSep(g_player)
  count = count .. string.format(", %d:%02d left", minutes, seconds)
end
player.notice(g_player, count, true)
if slain < 10 then
  return true
end
player.deleteTimer(g_player)
player.modifyMoney(g_player, 300, true)
sys.log("slime bounty: paid")
return false
