-- Where a fire bolt struck, for the record of the trail.
if g_map ~= nil then
  sys.log(string.format("fire bolt: it strikes at %.1f, %.1f", px, pz))
end
