-- Names a mission script hands to the engine, beside words for players.
local units = { "e1", "2tnk" }
Trigger.OnEnter("ReinforcementsArrived", function() end)
Actor.Create("jeep", true)
Media.DisplayMessage("Establish a beachhead", "tanya-rules-of-engagement")
Media.DisplayMessage("jeep ahead")
Media.PlaySound({ name = "alarm", volume = { level = "loud" } })
local shelter = { label = "tent" }
return units, shelter
