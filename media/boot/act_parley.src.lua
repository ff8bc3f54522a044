-- The parley is over: what the slimes gave up has been taken up, logged for the record of the
-- trail.
if g_map ~= nil then
  sys.log(string.format("parley: the foes' goods taken up at %.1f, %.1f", px, pz))
end
