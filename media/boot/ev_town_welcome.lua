-- Riverside welcome: the camera leaves the player, swings up over the south wall and looks
-- along the market yard to the north gate, shakes as the gate bell rings, flashes a blur,
-- drifts back to the visitor and hands the view back to the player's camera.
camera.setmode("event")

-- Up and back over the yard, then the eye of the pan follows the lane to the gate.
local rise = camera.moveto_eye(0, 7, -14, 45)
camera.setfovto(45, 45)
sys.wait(rise)
local look = camera.spline_focus({"-6", "1.5", "-4", "0", "2", "4", "0", "2.5", "10", "4", "2", "4"}, 150)
sys.wait(look)

-- The gate bell: a short jolt and a white blur that fades.
camera.shake(2, 20)
camera.blur(4, 1.08, 0xa0ffffff)
sys.wait(sys.timer_f(20))

-- Back to the visitor and to the map's own view.
local hero = char.player_char()
local back = hero and camera.trace(hero, -2, 40, true, 0.15)
camera.setfovto(-1, 40)
if back then sys.wait(back) end
camera.setmode("auto")
sys.log("ev_town_welcome: the view is the player's again")
