# Turns a file into a C++ source that holds its bytes:
# cmake -DIN=file -DOUT=source.cpp -DNAME=function -P embed.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.new "// Generated from ${IN}; do not edit.\n#include <string_view>\n\nnamespace zvsim {\nnamespace {\nconst unsigned char kBytes[${size} + 1] = {\n${bytes}0};\n}  // namespace\n\nstd::string_view ${NAME}() { return std::string_view(reinterpret_cast<const char*>(kBytes), ${size}); }\n\n}  // namespace zvsim\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
