-- "Same" stored under three keys, each by an operand of its own; in a function, "Once" loaded
-- once into a local that is stored under two keys.
local t = {}
t.a = "Same"
t.b = "Same"
t.c = "Same"
function t.make()
  local once = "Once"
  return {d = once, e = once}
end
return t
