# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P embed_text.cmake
# Writes a C++ source that defines bundled_missions_json() over the bytes of
# INPUT, so that the catalogue travels inside the executable.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from missions.json at build time; edit that file instead.
#include \"zenvara_core/missions_config/bundled_missions.hpp\"

namespace zenvara_core::missions_config {
namespace {

const unsigned char kBytes[${byte_count} + 1] = {
    ${bytes}0x00};

}  // namespace

std::string_view bundled_missions_json() {
  return {reinterpret_cast<const char*>(kBytes), ${byte_count}};
}

}  // namespace zenvara_core::missions_config
")
