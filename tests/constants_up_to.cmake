# Writes DIR/constants_COUNT.lua, a main chunk of exactly COUNT constants: t.a and t.b store
# "Same" by an RK operand ("a", "Same", "b" and "filler" are its constants 0..3), and a table of
# fillers takes the count up to COUNT; then compiles it with luac -s into constants_COUNT.s.luac.
#   cmake -DLUAC=... -DDIR=... -DCOUNT=255 -P this file
set(source "local t = {}\nt.a = \"Same\"\nt.b = \"Same\"\nt.filler = {\n")
math(EXPR last "${COUNT} - 5")
foreach(number RANGE ${last})
    string(APPEND source "  \"w${number}\",\n")
endforeach()
string(APPEND source "}\nreturn t\n")
file(WRITE ${DIR}/constants_${COUNT}.lua "${source}")
execute_process(COMMAND ${LUAC} -s -o ${DIR}/constants_${COUNT}.s.luac ${DIR}/constants_${COUNT}.lua
    COMMAND_ERROR_IS_FATAL ANY)
