-- The courier's post: a note to the online service, and the courier waits for its answer.
local id = sys.httprequest("g_CourierReply", {mode = "courier", note = "Greetings from Riverside"})
local wait = player.openwaitresponse(g_player, id, "g_CourierReply", "g_CourierResult")
sys.wait(wait)
if g_CourierResult then
  sys.log("courier: " .. g_CourierResult.resultCode)
end
