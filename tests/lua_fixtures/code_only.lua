-- Nothing for translators but a file name: the rest are keys and a compared value.
local sprites = { frame = "textures/ui/frame.png" }
if sprites.frame == "none" then return end
return sprites
