-- Every way a string constant is used: value, table key, global name, comparison.
local texts = { title = "Title", ok = "ok" }
texts.menu = "Menu"
print(texts.title)
local mode = os.getenv("MODE")
if mode == "debug" then
  print("Debug mode")
end
function greet(name)
  return "Hi, " .. name
end
return texts
