-- Where a water spout's spring was set, for the record of the trail.
if g_map ~= nil then
  sys.log(string.format("spout: a spring set at %.1f, %.1f", px, pz))
end
