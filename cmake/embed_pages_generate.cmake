# Run as a script (cmake -P) at build time: writes the assembler file that links every
# file of PAGES_DIR in, and the asset table (resource id, path, MIME type, SHA-256 in
# lower-case hex) in path order. Ids start at 1000 in that order. SYMBOL_PREFIX names the
# linked-in bytes; TABLE_NAMESPACE, when set, holds the table's functions.
include(${CMAKE_CURRENT_LIST_DIR}/incbin_section.cmake)

if(NOT IS_DIRECTORY "${PAGES_DIR}")
  message(FATAL_ERROR "embedded pages: no folder ${PAGES_DIR}")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${PAGES_DIR}" "${PAGES_DIR}/*")
list(FILTER files EXCLUDE REGEX "(^|/)\\.")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "embedded pages: ${PAGES_DIR} holds no files")
endif()

function(mime_type_of path out)
  string(REGEX MATCH "\\.[^./]+$" ext "${path}")
  string(TOLOWER "${ext}" ext)
  if(ext STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ext STREQUAL ".js" OR ext STREQUAL ".mjs")
    set(type "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(ext STREQUAL ".json")
    set(type "application/json; charset=utf-8")
  elseif(ext STREQUAL ".png")
    set(type "image/png")
  elseif(ext STREQUAL ".jpg" OR ext STREQUAL ".jpeg")
    set(type "image/jpeg")
  elseif(ext STREQUAL ".svg")
    set(type "image/svg+xml")
  elseif(ext STREQUAL ".ico")
    set(type "image/x-icon")
  else()
    # Fonts among them: served as plain bytes, which the engine accepts for @font-face.
    set(type "application/octet-stream")
  endif()
  set(${out} "${type}" PARENT_SCOPE)
endfunction()

set(asm_text "")
set(decl_text "")
set(row_text "")
set(case_text "")
set(index 0)
foreach(rel IN LISTS files)
  if(rel MATCHES "[\"\\\\]")
    message(FATAL_ERROR "embedded pages: unusable file name ${rel}")
  endif()
  set(file "${PAGES_DIR}/${rel}")
  math(EXPR id "1000 + ${index}")
  string(MAKE_C_IDENTIFIER "${SYMBOL_PREFIX}_${index}" sym)
  file(SHA256 "${file}" digest)
  string(TOLOWER "${digest}" digest)
  mime_type_of("${rel}" type)
  # The digest in a comment makes this file change with the bytes it includes, so the
  # object is assembled again whenever a page changes.
  string(APPEND asm_text "    /* ${rel} sha256 ${digest} */\n")
  tallyrig_incbin_section(asm_text ${sym} "${file}" 16)
  string(APPEND decl_text "extern const unsigned char ${sym}_begin[];\nextern const unsigned char ${sym}_end[];\n")
  string(APPEND row_text "    {${id}, \"${rel}\", \"${type}\", \"${digest}\"},\n")
  string(APPEND case_text "    case ${id}: return bytesBetween(${sym}_begin, ${sym}_end);\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND asm_text "    .section .note.GNU-stack,\"\",@progbits\n")

set(namespace_open "")
set(namespace_close "")
if(TABLE_NAMESPACE)
  set(namespace_open "namespace ${TABLE_NAMESPACE} {\n")
  set(namespace_close "}  // namespace ${TABLE_NAMESPACE}\n")
endif()
set(table_text "// Generated at build time from the built pages; do not edit.
#include \"ui/embedded_asset.h\"

extern \"C\" {
${decl_text}}

namespace {
std::span<const unsigned char> bytesBetween(const unsigned char* begin, const unsigned char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}
}  // namespace

${namespace_open}
const EmbeddedAsset kEmbeddedAssetRows[] = {
${row_text}};

std::span<const EmbeddedAsset> embeddedAssetTable() { return kEmbeddedAssetRows; }

std::optional<std::span<const unsigned char>> findEmbeddedResource(int64_t resourceId) {
  switch (resourceId) {
${case_text}    default: return std::nullopt;
  }
}
${namespace_close}")

# Rewrite only on change, so an unchanged page set does not rebuild the program.
foreach(pair "OUT_ASM;asm_text" "OUT_TABLE;table_text")
  list(GET pair 0 out_var)
  list(GET pair 1 text_var)
  set(old "")
  if(EXISTS "${${out_var}}")
    file(READ "${${out_var}}" old)
  endif()
  if(NOT old STREQUAL "${${text_var}}")
    file(WRITE "${${out_var}}" "${${text_var}}")
  endif()
endforeach()
