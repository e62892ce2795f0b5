-- A script before an update: similar_v2.lua changes one text a little, one a lot, and keeps one.
return {
  goal = "Establish a beachhead",
  hint = "Press the space bar to jump",
  farewell = "See you soon",
  thanks = "Thanks for playing",
}
