# The libraries that must stay plain C++: the settings record and its files, the DSP blocks,
# the receive chain, the receiver object, the simulator's core, the link protocol, the WAV
# file code (with its RIFF layer) and the batch demodulator (library and program). None of
# them may reach Qt, PortAudio or ALSA through anything it links, directly or through
# another of our libraries; configuring fails if one does.

set(KV_PLAIN_LIBRARIES kv_settings kv_dsp kv_dsp_receive kv_receiver kv_sim_core kv_link_protocol kv_wav_format kv_recording kv_platform_riff
    kv_batch kalvendor-demod kv_web_protocol kv_web_radio)
set(KV_FOREIGN_LIBRARY_PATTERN "^(Qt[0-9]*::|PkgConfig::(PORTAUDIO|ALSA)$)|portaudio|asound")

# Every library `target` links, through the link interfaces of the targets it reaches.
function(kv_linked_libraries target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    set(direct "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(linked ${current} LINK_LIBRARIES)
      if(linked)
        list(APPEND direct ${linked})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND direct ${interface})
    endif()
    foreach(item IN LISTS direct)
      # $<LINK_ONLY:x> names x; other generator expressions are left alone.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(NOT item MATCHES "^\\$<")
        list(APPEND pending ${item})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(kv_check_plain_libraries)
  foreach(library IN LISTS KV_PLAIN_LIBRARIES)
    if(NOT TARGET ${library})
      continue()
    endif()
    kv_linked_libraries(${library} reached)
    foreach(item IN LISTS reached)
      if(item MATCHES "${KV_FOREIGN_LIBRARY_PATTERN}")
        message(FATAL_ERROR "${library} must stay plain C++ but links ${item} "
                            "(through: ${reached})")
      endif()
    endforeach()
  endforeach()
endfunction()

# The libraries of the worker threads and the link report through outcomes and show no
# box: they must not reach Qt Widgets or the window layer; configuring fails if one does.
set(KV_WINDOWLESS_LIBRARIES kv_audio kv_audio_threads kv_link)
set(KV_WINDOW_LIBRARY_PATTERN "^(Qt[0-9]*::Widgets|kv_platform_gui|kv_platform_dialog)$")

function(kv_check_windowless_libraries)
  foreach(library IN LISTS KV_WINDOWLESS_LIBRARIES)
    kv_linked_libraries(${library} reached)
    foreach(item IN LISTS reached)
      if(item MATCHES "${KV_WINDOW_LIBRARY_PATTERN}")
        message(FATAL_ERROR "${library} must show no window but links ${item} (through: ${reached})")
      endif()
    endforeach()
  endforeach()
endfunction()
