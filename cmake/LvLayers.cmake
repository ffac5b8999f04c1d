# The layering check: after every target is defined, writes what each one compiles and links
# into layers.txt, and adds a build step that runs cmake/check_layers.py over it whenever a
# source changes. A dependency cycle between the libraries, an include of a library that is not
# linked, or Qt/SDL in the programs that must run without them fails the build.
function(lv_check_layers)
  set(description "")
  set(all_files "")
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT sources)
      set(sources "")
    endif()
    if(NOT links)
      set(links "")
    endif()
    set(files "")
    foreach(s ${sources})
      if(s MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${s}")
        set(s "${dir}/${s}")
      endif()
      if(EXISTS "${s}")
        list(APPEND files "${s}")
      endif()
    endforeach()
    list(APPEND all_files ${files})
    string(APPEND description "${target}|${dir}|${files}|${links}\n")
  endforeach()
  set(out ${PROJECT_BINARY_DIR}/layers.txt)
  file(WRITE ${out}.new "${description}")
  configure_file(${out}.new ${out} COPYONLY)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/layers.ok
    COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/check_layers.py ${out} ${PROJECT_SOURCE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/layers.ok
    DEPENDS ${out} ${PROJECT_SOURCE_DIR}/cmake/check_layers.py ${all_files}
    COMMENT "Checking the layers of the libraries"
    VERBATIM)
  add_custom_target(lv_layer_check ALL DEPENDS ${PROJECT_BINARY_DIR}/layers.ok)
endfunction()
