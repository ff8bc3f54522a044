-- The hearth mark is made: the way back stands down the track, logged for the record of the
-- trail.
if g_map ~= nil then
  sys.log(string.format("hearth: the way back marked, the hero rests at %.1f, %.1f", px, pz))
end
