-- The view of Riverside's event scenes, shared through sys.dofile: the event camera takes over
-- where the player's camera stands, and hands the view back by tracing the visitor. The
-- market's clock stands while the scene has the view.

-- The event camera starts on the player's eye and focus, so the cut does not jump; notices left
-- over from the walk would hang over the scene.
function TakeView()
  player.clearnotice(g_player)
  player.suspendTimer(g_player)
  camera.setmode("event")
  local ex, ey, ez = camera.getpos_eye()
  local fx, fy, fz = camera.getpos_focus()
  camera.setpos_eye(ex, ey, ez)
  camera.setpos_focus(fx, fy, fz)
end

-- Back to the visitor over `frames`: the lens and the lean settle to the map's own, then the
-- player's camera takes over.
function GiveViewBack(frames)
  local hero = char.player_char()
  local back = hero and camera.trace(hero, -2, frames, true, 0.15)
  camera.setfovto(-1, frames)
  camera.setbankto(0, frames)
  if back then sys.wait(back) end
  camera.setfov()
  camera.setbank()
  camera.setmode("auto")
  player.resumeTimer(g_player)
end
