-- A script before an update: moved_v2.lua wraps a text in a call, adds a key beside another
-- with the same text, and drops a text.
local S = function(text) return text end
return {
  stone = { description = "Stone" },
  title = "Same",
  farewell = "Gone",
}
