-- The feint's double and caltrops are down: the warden's trick is logged with where it was
-- played, for the record of the trail.
if g_map ~= nil then
  sys.log(string.format("feint: a double and caltrops left at %.1f, %.1f", px, pz))
end
