-- "Same" stored under three keys, each by an operand of its own; in a function, "Once" loaded
-- once into a local that is stored under two keys; in another, "Twice" stored under f by an
-- operand of its own and under g and h from one load.
local t = {}
t.a = "Same"
t.b = "Same"
t.c = "Same"
function t.make()
  local once = "Once"
  return {d = once, e = once}
end
function t.more()
  local twice = "Twice"
  return {f = "Twice", g = twice, h = twice}
end
return t
