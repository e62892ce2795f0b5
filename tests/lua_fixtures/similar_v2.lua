-- similar_v1.lua after the update, with two texts the team translated in other scripts.
return {
  goal = "Establish a beachhead.",
  hint = "Press space to jump",
  farewell = "Goodbye",
  thanks = "Thanks for playing",
  pause = "Game paused",
  resume = "Resume the game",
}
