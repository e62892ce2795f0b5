-- moved_v1.lua after the update.
local S = function(text) return text end
return {
  stone = { description = S("Stone") },
  intro = "Same",
  title = "Same",
}
