# Builds the front-end pages into a target: every file of a folder of built pages is
# linked in with assembler .incbin and listed in a generated asset table with its path,
# MIME type and SHA-256 digest, which the user-interface host checks at start-up.
#
# tallyrig_embed_pages(<target> <folder> [NAMESPACE <name>] [FOLDER_ONLY])
# When web/package.json exists, the pages are built from web/ into the build tree
# (`npm run build -- --outDir <dir>`) and that output is embedded instead of <folder>,
# unless FOLDER_ONLY is given. With NAMESPACE the table's two functions are declared in
# that namespace (a second page set in one program, e.g. a test's own pages).

function(tallyrig_embed_pages target folder)
  cmake_parse_arguments(PARSE_ARGV 2 PAGES "FOLDER_ONLY" "NAMESPACE" "")
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_pages_generate.cmake)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_pages)
  set(asm ${out_dir}/embedded_pages.S)
  set(table ${out_dir}/embedded_pages_table.cpp)
  set(web_dir ${CMAKE_SOURCE_DIR}/web)

  if(EXISTS ${web_dir}/package.json AND NOT PAGES_FOLDER_ONLY)
    find_program(NPM_EXECUTABLE npm REQUIRED)
    set(pages_dir ${out_dir}/web)
    set(stamp ${out_dir}/web.stamp)
    file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS
      ${web_dir}/src/* ${web_dir}/public/* ${web_dir}/*.html ${web_dir}/*.js ${web_dir}/*.ts
      ${web_dir}/*.mjs ${web_dir}/package.json ${web_dir}/package-lock.json)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${NPM_EXECUTABLE} run build -- --outDir ${pages_dir} --emptyOutDir
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      WORKING_DIRECTORY ${web_dir}
      DEPENDS ${web_sources}
      COMMENT "Building the front-end pages"
      VERBATIM)
    set(page_inputs ${stamp})
  else()
    set(pages_dir ${folder})
    file(GLOB_RECURSE page_inputs CONFIGURE_DEPENDS ${folder}/*)
  endif()

  add_custom_command(OUTPUT ${asm} ${table}
    COMMAND ${CMAKE_COMMAND} -DPAGES_DIR=${pages_dir} -DOUT_ASM=${asm} -DOUT_TABLE=${table}
            -DTABLE_NAMESPACE=${PAGES_NAMESPACE} -DSYMBOL_PREFIX=tallyrig_pages_${target}
            -P ${script}
    DEPENDS ${page_inputs} ${script}
    COMMENT "Generating the embedded page table"
    VERBATIM)
  target_sources(${target} PRIVATE ${asm} ${table})
endfunction()
