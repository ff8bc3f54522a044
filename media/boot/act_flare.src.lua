-- Where the flare bolt came down, for the record of the trail.
if g_map ~= nil then
  sys.log(string.format("flare: the bolt falls at %.1f, %.1f", px, pz))
end
