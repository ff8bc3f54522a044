-- The Water Spark's splash: where the spark lands a second sound follows the first, and a
-- spark cast while standing in the town's fountain square splashes louder.
if g_map ~= nil then
  sys.se(60)
end
