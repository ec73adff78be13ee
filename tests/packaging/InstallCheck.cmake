# Installs the built tree into a temporary DESTDIR and checks what lands there: exactly the
# expected files, a menu entry that starts the program in its data folder with an icon that
# exists, and the validators' verdict on the menu entry and the metainfo (when installed).
#   cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DWITH_DEMOD=0|1 -DHELP_DOCUMENT=<file> -P InstallCheck.cmake
cmake_minimum_required(VERSION 3.25)

set(prefix /usr)
set(root ${WORK_DIR}/root)
file(REMOVE_RECURSE ${root})
set(ENV{DESTDIR} ${root})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}): ${err}")
endif()

set(expected
  bin/kalvendor
  share/applications/org.kalvendor.Kalvendor.desktop
  share/metainfo/org.kalvendor.Kalvendor.metainfo.xml
  share/doc/kalvendor/LICENSE
  share/icons/hicolor/scalable/apps/kalvendor.svg)
foreach(page index.html app.js style.css wire.js worklet.js)
  list(APPEND expected share/kalvendor/web/${page})
endforeach()
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/kalvendor.png)
endforeach()
if(WITH_DEMOD)
  list(APPEND expected bin/kalvendor-demod)
endif()
if(HELP_DOCUMENT AND EXISTS ${HELP_DOCUMENT})
  list(APPEND expected share/doc/kalvendor/help.pdf)
endif()
set(pages kalvendor)
if(WITH_DEMOD)
  list(APPEND pages kalvendor-demod)
endif()
foreach(page IN LISTS pages)
  file(GLOB_RECURSE man_pages RELATIVE ${root}${prefix} ${root}${prefix}/share/man/man1/${page}.1*)
  if(NOT man_pages)
    message(SEND_ERROR "no manual page ${page}(1) installed")
  endif()
  list(APPEND expected ${man_pages})
endforeach()

file(GLOB_RECURSE installed RELATIVE ${root}${prefix} LIST_DIRECTORIES false ${root}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  set(extra ${installed})
  list(REMOVE_ITEM extra ${expected})
  message(SEND_ERROR "installed files differ\n  missing: ${missing}\n  unexpected: ${extra}")
endif()
file(GLOB outside RELATIVE ${root} ${root}/*)
if(NOT outside STREQUAL "usr")
  message(SEND_ERROR "files outside the prefix: ${outside}")
endif()

# The menu entry starts the program in its data folder, with an icon of the theme.
file(READ ${root}${prefix}/share/applications/org.kalvendor.Kalvendor.desktop entry)
if(NOT entry MATCHES "\nExec=kalvendor --data-folder\n" OR NOT entry MATCHES "\nIcon=kalvendor\n")
  message(SEND_ERROR "menu entry does not start `kalvendor --data-folder` with the icon `kalvendor`:\n${entry}")
endif()
foreach(size 16 48 256)
  file(READ ${root}${prefix}/share/icons/hicolor/${size}x${size}/apps/kalvendor.png head LIMIT 24 HEX)
  # PNG signature, IHDR, then width and height big-endian.
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 32 16 dimensions)
  math(EXPR want_size "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" want_size "${want_size}")
  string(LENGTH "${want_size}" digits)
  math(EXPR pad "8 - ${digits}")
  string(REPEAT "0" ${pad} zeros)
  set(want_dim "${zeros}${want_size}${zeros}${want_size}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL want_dim)
    message(SEND_ERROR "icon ${size}x${size} is not a ${size}x${size} PNG (${head})")
  endif()
endforeach()

# The installed program reads its command line before it needs a display.
execute_process(COMMAND ${root}${prefix}/bin/kalvendor --no-such-option
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: kalvendor \\[--data-folder\\]")
  message(SEND_ERROR "an unknown option gave exit code ${rc} and stderr '${err}'")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${root}${prefix}/share/applications/org.kalvendor.Kalvendor.desktop
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR out)
    message(SEND_ERROR "desktop-file-validate: ${out}")
  endif()
else()
  message(STATUS "desktop-file-validate not installed: the menu entry is not validated")
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${root}${prefix}/share/metainfo/org.kalvendor.Kalvendor.metainfo.xml
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "appstreamcli validate: ${out}")
  endif()
else()
  message(STATUS "appstreamcli not installed: the metainfo is not validated")
endif()
file(REMOVE_RECURSE ${root})
