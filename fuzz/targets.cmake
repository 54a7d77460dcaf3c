# The libFuzzer targets and the parsers they exercise, shared by fuzz/ (the
# fuzzing build) and tests/fuzz_regressions/ (their regression inputs in the
# normal test run).
#
# The parsers are compiled from their own sources rather than by linking the
# module libraries: vx_main and vx_sync would drag the whole client into an
# instrumented build that needs none of it.

set(VX_FUZZ_TARGETS
    api_envelope
    strict_json
    device_records
    credentials_json
    config_toml
    lock_pid
    remote_name
    should_ignore
    relative_path
    url_encoding)

if(NOT TARGET vx_fuzz_parsers)
  add_library(vx_fuzz_parsers STATIC
    ${PROJECT_SOURCE_DIR}/src/api/records.cpp
    ${PROJECT_SOURCE_DIR}/src/auth/credentials.cpp
    ${PROJECT_SOURCE_DIR}/src/auth/credentials_json.cpp
    ${PROJECT_SOURCE_DIR}/src/auth/device_records.cpp
    ${PROJECT_SOURCE_DIR}/src/config/config_toml.cpp
    ${PROJECT_SOURCE_DIR}/src/http/url_encoding.cpp
    ${PROJECT_SOURCE_DIR}/src/json/document.cpp
    ${PROJECT_SOURCE_DIR}/src/json/members.cpp
    ${PROJECT_SOURCE_DIR}/src/json/object_writer.cpp
    ${PROJECT_SOURCE_DIR}/src/main/lock_pid.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/linux/file_name_rules_linux.cpp
    ${PROJECT_SOURCE_DIR}/src/sync/ignore_rule.cpp
    ${PROJECT_SOURCE_DIR}/src/sync/relative_path.cpp
    ${PROJECT_SOURCE_DIR}/src/sync/remote_name.cpp
    ${PROJECT_SOURCE_DIR}/src/text/path_text.cpp
    ${PROJECT_SOURCE_DIR}/src/text/utf8.cpp)
  target_include_directories(vx_fuzz_parsers PUBLIC ${PROJECT_SOURCE_DIR}/src
                                                    ${PROJECT_SOURCE_DIR}/fuzz)
  # toml++ is Debian's shared library, as in the client. Its header-only
  # form would be instrumented too, but 3.3.0 reaches __builtin_unreachable
  # on some non-ASCII input (is_non_ascii_horizontal_whitespace), which
  # stops every run.
  target_link_libraries(vx_fuzz_parsers
    PUBLIC vx_error nlohmann_json::nlohmann_json
    PRIVATE PkgConfig::TOMLPP fmt::fmt)
  vx_warnings(vx_fuzz_parsers)
endif()

# The source of target `name`, which defines LLVMFuzzerTestOneInput.
function(vx_fuzz_source name out)
  set(${out} ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${name}.cpp PARENT_SCOPE)
endfunction()
