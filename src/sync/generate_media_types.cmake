# Turns a web server's mime.types file into a C++ table sorted by extension.
# Run at build time: cmake -DMIME_TYPES=<input> -DOUTPUT=<file.cpp> -P <this>
# Extensions are lower-cased; where one appears under several types, the
# first line that names it wins.
if(NOT EXISTS "${MIME_TYPES}")
  message(FATAL_ERROR "${MIME_TYPES} is missing (Debian package media-types)")
endif()

file(STRINGS "${MIME_TYPES}" lines)
set(entries)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields type)
  foreach(extension IN LISTS fields)
    string(TOLOWER "${extension}" extension)
    string(HEX "${extension}" key)
    if(NOT DEFINED seen_${key})
      set(seen_${key} TRUE)
      # A blank sorts below every character an extension has, so "ext" comes
      # before "ext2" as in a byte-wise comparison of the extensions alone.
      list(APPEND entries "${extension} ${type}")
    endif()
  endforeach()
endforeach()
list(SORT entries)

set(body "")
foreach(entry IN LISTS entries)
  string(REPLACE " " "\", \"" pair "${entry}")
  string(APPEND body "    {\"${pair}\"},\n")
endforeach()

file(WRITE "${OUTPUT}.new"
  "// Generated at build time from ${MIME_TYPES}; do not edit.\n"
  "#include \"sync/media_type_table.h\"\n\n"
  "namespace vx {\n\n"
  "std::span<const MediaTypeEntry> media_type_table() {\n"
  "  static constexpr MediaTypeEntry kTable[] = {\n"
  "${body}"
  "  };\n"
  "  return kTable;\n"
  "}\n\n"
  "}  // namespace vx\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
