# The card-tracking script is one Lua chunk built from its module files in a fixed
# order: each module is preceded by the header line "-- ========== <file> ==========",
# and modules are separated by a blank line. Modules not written yet are left out;
# the frame driver (main.lua) reports a missing module table on every frame.
set(TALLYRIG_TRACKING_MODULES
  utils.lua lua_state.lua area_processor.lua strategy_standard.lua
  strategy_guandan.lua game_logic.lua main.lua)

# Run as a script: cmake -DMODULE_DIR=... -DOUTPUT=... -P TrackingBundle.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  set(bundle "")
  foreach(module IN LISTS TALLYRIG_TRACKING_MODULES)
    if(NOT EXISTS "${MODULE_DIR}/${module}")
      continue()
    endif()
    file(READ "${MODULE_DIR}/${module}" text)
    if(NOT text MATCHES "\n$")
      string(APPEND text "\n")
    endif()
    if(NOT bundle STREQUAL "")
      string(APPEND bundle "\n")
    endif()
    string(APPEND bundle "-- ========== ${module} ==========\n${text}")
  endforeach()
  # Rewritten only when the text changes, so an unchanged bundle relinks nothing.
  file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${bundle}" @ONLY NEWLINE_STYLE UNIX)
  return()
endif()

# tallyrig_tracking_bundle(<output file> <module directory>): the build step that
# writes the bundle; the caller embeds <output file>.
function(tallyrig_tracking_bundle output module_dir)
  set(sources "")
  foreach(module IN LISTS TALLYRIG_TRACKING_MODULES)
    if(EXISTS "${module_dir}/${module}")
      list(APPEND sources "${module_dir}/${module}")
    endif()
  endforeach()
  # A module file added later must reach the bundle without a manual reconfigure.
  file(GLOB watched CONFIGURE_DEPENDS "${module_dir}/*.lua")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DMODULE_DIR=${module_dir} -DOUTPUT=${output}
            -P ${CMAKE_SOURCE_DIR}/cmake/TrackingBundle.cmake
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/TrackingBundle.cmake
    COMMENT "Concatenating the card-tracking script modules"
    VERBATIM)
endfunction()
