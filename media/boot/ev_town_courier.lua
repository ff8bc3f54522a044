-- The courier's post: a note to the online service, and the courier waits for its answer.
-- The windows read the same keys as the hero: he stands still while they are open.
player.enterevent(g_player)
local id = sys.httprequest("g_CourierReply", {mode = "courier", note = "Greetings from Riverside"})
local wait = player.openwaitresponse(g_player, id, "g_CourierReply", "g_CourierResult")
sys.wait(wait)
if g_CourierResult then
  sys.log("courier: " .. g_CourierResult.resultCode)
end
player.leaveevent(g_player)
