# Writes a C++ source holding the bytes of the page and the icon.
# cmake -DINDEX_HTML=<file> -DICON_PNG=<file> -DOUT=<file.cpp> -P embed_assets.cmake
# The output is replaced only when its content changes, so an unchanged page recompiles nothing.

function(byte_array name path out_var)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  if(size EQUAL 0)
    set(${out_var} "constexpr unsigned char ${name}[1] = {0};\nconstexpr std::size_t ${name}Size = 0;\n" PARENT_SCOPE)
    return()
  endif()
  # 16 bytes a line keeps the generated file readable in a diff.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n  " bytes "${bytes}")
  set(${out_var} "constexpr unsigned char ${name}[${size}] = {\n  ${bytes}\n};\nconstexpr std::size_t ${name}Size = ${size};\n" PARENT_SCOPE)
endfunction()

byte_array(kIndexHtml "${INDEX_HTML}" index_bytes)
byte_array(kIconPng "${ICON_PNG}" icon_bytes)

set(text "// Generated from ui/ at build time; do not edit.
#include <cstddef>

#include \"web/assets.h\"

namespace rz::web::assets {

namespace {
${index_bytes}
${icon_bytes}
std::string_view view(const unsigned char* p, std::size_t n) {
  return {reinterpret_cast<const char*>(p), n};
}

}  // namespace

std::string_view indexHtml() { return view(kIndexHtml, kIndexHtmlSize); }
std::string_view iconPng() { return view(kIconPng, kIconPngSize); }

}  // namespace rz::web::assets
")

file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
