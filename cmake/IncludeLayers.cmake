# The application shell sits on top: no other subsystem includes a header of app/ (what
# they share with it lives below both). Configuring fails if one does.

function(kv_check_app_stays_on_top)
  foreach(dir IN LISTS KV_SUBSYSTEMS)
    if(dir STREQUAL "app")
      continue()
    endif()
    file(GLOB_RECURSE sources ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(source IN LISTS sources)
      file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"app/")
      if(includes)
        file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
        message(FATAL_ERROR "${name} includes a header of app/: ${includes}")
      endif()
    endforeach()
  endforeach()
endfunction()
