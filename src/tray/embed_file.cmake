# Writes OUTPUT, a C++ source defining vx::tray::embedded_icon_png() over the
# bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
       bytes "${bytes}")
file(WRITE "${OUTPUT}"
     "// Generated from ${INPUT} by embed_file.cmake; do not edit.\n"
     "#include \"tray/icon_image.h\"\n\n"
     "namespace vx::tray {\nnamespace {\n\n"
     "constexpr std::uint8_t kIconPng[${byte_count}] = {\n${bytes}};\n\n"
     "}  // namespace\n\n"
     "std::span<const std::uint8_t> embedded_icon_png() { return kIconPng; }\n\n"
     "}  // namespace vx::tray\n")
