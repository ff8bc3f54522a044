# The platform include check on small trees that each break one rule (and one that breaks
# none): cmake -DCHECK=<check script> -DWORK=<scratch folder> -P this.
cmake_minimum_required(VERSION 3.25)
set(failures "")

# check_case(name expected files...): files are "path=text" pairs written under a fresh tree;
# expected is "ok" or a regular expression the check's error must match.
function(check_case name expected)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(entry ${ARGN})
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} path)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 text)
    string(REPLACE "|" "\n" text "${text}")
    file(WRITE "${root}/${path}" "${text}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DSTAMP=${root}/stamp -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "ok")
    if(NOT rc EQUAL 0 OR NOT EXISTS "${root}/stamp")
      set(failures "${failures}\n${name}: expected to pass, got:\n${out}" PARENT_SCOPE)
    endif()
  elseif(rc EQUAL 0 OR EXISTS "${root}/stamp" OR NOT out MATCHES "${expected}")
    set(failures "${failures}\n${name}: expected an error matching '${expected}', got (${rc}):\n${out}"
      PARENT_SCOPE)
  endif()
endfunction()

set(types "platform/win32/win_types.h=#pragma once")
check_case(clean ok ${types}
  "platform/window/window.h=#pragma once|#include \"platform/win32/win_types.h\"|#include <SDL2/SDL.h>"
  "platform/window/window_internal.h=#include \"platform/window/window.h\""
  "platform/window/window.cpp=#include \"platform/window/window.h\"|#include \"platform/window/window_internal.h\""
  "platform/d3d8/d3d8.h=#include \"platform/window/window.h\"")
check_case(against_direction
  "platform/win32/files.cpp: includes platform/window/window.h, against the direction \\(platform/win32/ may include nothing\\)"
  ${types} "platform/window/window.h=#pragma once"
  "platform/win32/files.cpp=#include \"platform/window/window.h\"")
check_case(sideways
  "platform/gdi/font.cpp: includes platform/d3d8/d3d8.h, against the direction \\(platform/gdi/ may include win32\\)"
  ${types} "platform/d3d8/d3d8.h=#pragma once" "platform/gdi/font.cpp=  #  include <platform/d3d8/d3d8.h>")
check_case(framework_header
  "platform/window/ime.cpp: includes framework/core/log.h, but platform/ uses only platform/ and system headers"
  ${types} "platform/window/ime.cpp=#include \"framework/core/log.h\"")
check_case(include_each_other
  "platform/window/messages and platform/window/window include each other"
  ${types} "platform/window/messages.h=#pragma once" "platform/window/window.h=#include \"platform/window/messages.h\""
  "platform/window/messages.cpp=#include \"platform/window/window_internal.h\""
  "platform/window/window_internal.h=#include \"platform/window/window.h\"")
check_case(longer_circle
  "include circle among: platform/sound/dsound, platform/sound/output, platform/sound/virtual_device"
  ${types} "platform/sound/dsound.h=#pragma once" "platform/sound/dsound.cpp=#include \"platform/sound/output.h\""
  "platform/sound/output.h=#pragma once" "platform/sound/output.cpp=#include \"platform/sound/virtual_device.h\""
  "platform/sound/virtual_device.h=#include \"platform/sound/dsound.h\"")
check_case(loose_file "platform/loose.h: every platform file belongs in a folder of one interface"
  ${types} "platform/loose.h=#pragma once")
check_case(unknown_folder "platform/avi/file.h: platform/avi/ has no include rule"
  ${types} "platform/avi/file.h=#pragma once")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
