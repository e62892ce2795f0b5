-- Strings as a game's language script holds them, and the uses that must keep them as they are.
local utils = require "game.utils"
local texts = {
  title_start = "Start",
  menu = { pause = { title = "Paused" }, items = { "Resume", "Quit" } },
  [1001] = "Saved %d of %d files.",
}
texts.greeting = "Hello, %s!"
texts.status = "idle"
local function describe(name, count)
  if texts.status == "idle" then
    return string.format(texts.greeting, name), "Start"
  end
  local word = name:match("^(%S+)")
  return ("Quit"):rep(count), word, utils.trim("Start")
end
local function prompt()
  local mode = "night"
  return "Press %s to go on", "Start", texts[mode]
end
return texts, describe, prompt
