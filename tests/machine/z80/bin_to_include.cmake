# Writes the bytes of IN as a comma-separated list into OUT, for #include.
file(READ ${IN} _hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _list "${_hex}")
file(WRITE ${OUT} "${_list}\n")
