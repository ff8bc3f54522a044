-- Riverside's greeting: the gate guard and Mira speak, the elder offers to guide the visitor
-- (the row picked comes back in g_switch, -1 when the choice is cancelled), Mira says goodbye
-- through the shared lines of common.msg, and the box is cleared.
sys.wait(msg.say("town", "welcome"))
sys.wait(msg.say("town", "guide"))
if g_switch ~= nil and g_switch >= 0 then
  sys.wait(msg.say("town", "guide_" .. g_switch))
  if g_switch == 2 then
    sys.wait(msg.say("common", "inn"))
  end
end
sys.wait(msg.say("town", "farewell"))
sys.wait(msg.clear())
