-- A text of each kind the catalogue writes a note on for its translators.
local menu = { title = "Start", button = "Start" }
local share = "100%"
local name = string.match("a1", "[%a_][%w_]*")
local icon = "textures/ui/frame.png"
local stamp = "%Y-%m-%d"
Actor.Create("jeep", true)
Media.DisplayMessage("Welcome, %s!", name, share, icon, stamp)
return menu
