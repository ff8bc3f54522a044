# The framework/game include check on small trees that each break one rule (and some that break
# none), with the tree's own layer tables and a back-edge list of each case's own; then the tree
# itself: cmake -DCHECK=<check script> -DROOT=<checkout> -DWORK=<scratch folder> -P this.
cmake_minimum_required(VERSION 3.25)
set(failures "")
get_filename_component(rules "${CHECK}" DIRECTORY)
set(rules "${rules}/include_layers.cmake")

# check_case(name expected [PRINT] [EDGES entries...] FILES files...): files are "path=text" pairs
# written under a fresh tree ("|" ends a line); EDGES replaces the back-edge list; expected is "ok",
# a regular expression the check's error must match, or with PRINT the exact text printed.
function(check_case name expected)
  cmake_parse_arguments(C "PRINT" "" "EDGES;FILES" ${ARGN})
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(entry ${C_FILES})
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} path)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 text)
    string(REPLACE "|" "\n" text "${text}")
    file(WRITE "${root}/${path}" "${text}\n")
  endforeach()
  set(edges "")
  foreach(entry ${C_EDGES})
    string(APPEND edges "  \"${entry}\"\n")
  endforeach()
  file(WRITE "${root}.rules.cmake" "include(\"${rules}\")\nset(THV_GAME_BACK_EDGES\n${edges})\n")
  set(print "")
  if(C_PRINT)
    set(print -DPRINT=1)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DSTAMP=${root}/stamp
    -DRULES=${root}.rules.cmake ${print} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(C_PRINT)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
      set(failures "${failures}\n${name}: expected to print\n${expected}got (${rc}):\n${out}${err}" PARENT_SCOPE)
    endif()
  elseif(expected STREQUAL "ok")
    if(NOT rc EQUAL 0 OR NOT EXISTS "${root}/stamp")
      set(failures "${failures}\n${name}: expected to pass, got:\n${err}" PARENT_SCOPE)
    endif()
  elseif(rc EQUAL 0 OR EXISTS "${root}/stamp" OR NOT err MATCHES "${expected}")
    set(failures "${failures}\n${name}: expected an error matching '${expected}', got (${rc}):\n${err}"
      PARENT_SCOPE)
  endif()
endfunction()

set(base
  "framework/core/log.h=#pragma once|#include \"platform/win32/win_types.h\""
  "framework/io/stream.h=#include \"framework/core/log.h\"|#include <zlib.h>"
  "framework/gfx/sprite.h=#include \"framework/app/task.h\""
  "framework/app/task.h=#include \"framework/io/stream.h\""
  "game/resource/media.h=#include \"framework/io/stream.h\""
  "game/data/table.cpp=#include \"game/resource/media.h\"|#include \"game/data/table.h\""
  "game/ui/hud/hud.h=#include \"game/world/map/scene.h\"|#include \"platform/d3d8/d3d8.h\""
  "game/scenes/field_task.cpp=#include \"game/ui/hud/hud.h\"")
set(edge "the character feeds the HUD" "game/world/character.cpp>game/ui/hud/hud.h")
set(character "game/world/character.cpp=#include \"game/ui/hud/hud.h\"")

check_case(clean ok EDGES ${edge} FILES ${base} ${character})
check_case(framework_against_chain
  "framework/core/path.cpp: includes framework/io/stream.h, against the direction \\(framework/core/ may include only platform\\)"
  FILES ${base} "framework/core/path.cpp=#include \"framework/io/stream.h\"")
# The chain puts gfx below net, the narrower graph keeps them apart.
check_case(framework_beside_graph
  "framework/net/http.cpp: includes framework/gfx/sprite.h, against the direction \\(framework/net/ may include core\\)"
  FILES ${base} "framework/net/http.cpp=  #  include <framework/gfx/sprite.h>")
check_case(framework_game_header
  "framework/scene/model.cpp: includes game/data/table.h, but framework/ uses only framework/, platform/ and system headers"
  FILES ${base} "framework/scene/model.cpp=#include \"game/data/table.h\"")
check_case(framework_unknown_folder "framework/physics/body.h: framework/physics/ has no row"
  FILES ${base} "framework/physics/body.h=#pragma once")
check_case(framework_loose_file "framework/loose.h: every framework file belongs in the folder of its library"
  FILES ${base} "framework/loose.h=#pragma once")
check_case(game_back_edge
  "game/data/hero_tables.cpp: includes game/app/game_data.h, against the direction \\(game/data/ is below game/app/\\)"
  EDGES ${edge} FILES ${base} ${character} "game/data/hero_tables.cpp=#include \"game/app/game_data.h\"")
check_case(resource_below_data
  "game/resource/media.cpp: includes game/data/table.h, against the direction \\(game/resource/ is below game/data/\\)"
  FILES ${base} "game/resource/media.cpp=#include \"game/data/table.h\"")
# A listed back-edge stands for its own file only.
check_case(game_back_edge_elsewhere
  "game/world/combo_log.cpp: includes game/ui/hud/hud.h, against the direction"
  EDGES ${edge} FILES ${base} ${character} "game/world/combo_log.cpp=#include \"game/ui/hud/hud.h\"")
check_case(game_back_edge_gone
  "back-edge game/world/character.cpp>game/ui/hud/hud.h is gone: take it out of the list"
  EDGES ${edge} FILES ${base} "game/world/character.cpp=#include \"game/world/map/scene.h\"")
check_case(game_reason_missing "give the reason these back-edges stay"
  EDGES "? world -> ui" "game/world/character.cpp>game/ui/hud/hud.h" FILES ${base} ${character})
check_case(game_test_header
  "game/app/main.cpp: includes tests/support/test_support.h, but game/ uses only game/, framework/, platform/ and system headers"
  FILES ${base} "game/app/main.cpp=#include \"tests/support/test_support.h\"")
check_case(game_unknown_folder "game/physics/body.h: game/physics/ has no place in the layer table"
  FILES ${base} "game/physics/body.h=#pragma once")
# The print-out keeps a listed back-edge under its reason, drops a gone one and puts new ones under
# a placeholder of their folder pair.
check_case(print
  "set(THV_GAME_BACK_EDGES\n  \"the character feeds the HUD\"\n    game/world/character.cpp>game/ui/hud/hud.h\n  \"? data -> app\"\n    game/data/hero_tables.cpp>game/app/game_data.h\n)\n"
  PRINT EDGES ${edge} "the scene draws the HUD" "game/world/map/scene.cpp>game/ui/hud/hud.h"
  FILES ${base} ${character} "game/data/hero_tables.cpp=#include \"game/app/game_data.h\"")

# The tree itself keeps its rules and its list.
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CHECK}
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  set(failures "${failures}\nthe tree: expected to pass, got:\n${err}")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
