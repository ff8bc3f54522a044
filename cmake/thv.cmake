# Build helpers shared by every folder.

macro(thv_find_dependencies)
  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)
  set(OpenGL_GL_PREFERENCE GLVND)
  find_package(OpenGL REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
  pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
  pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
  pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
  pkg_check_modules(VORBISENC IMPORTED_TARGET vorbisenc)
  pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1)
endmacro()

# Every .cpp of the folder belongs to the library; new files need no edit here.
# thv_module(name folder [deps...] [RECURSE] [EXCLUDE files...] [PRIVATE deps...] [PCH headers...])
# PRIVATE: libraries only the module's sources use (its headers do not include them).
# PCH: the module compiles these into a precompiled header of its own instead of sharing the modules'.
function(thv_module name dir)
  cmake_parse_arguments(M "RECURSE" "" "EXCLUDE;PRIVATE;PCH" ${ARGN})
  if(M_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  endif()
  foreach(ex ${M_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    thv_unity(srcs ${name} ${srcs})
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_UNPARSED_ARGUMENTS} PRIVATE ${M_PRIVATE})
    if(M_PCH)
      thv_precompile_own(${name} ${M_PCH})
    else()
      thv_precompile(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_UNPARSED_ARGUMENTS})
  endif()
endfunction()

# Precompiled headers of the modules and tools: the standard headers most sources include and the
# platform headers every module may use. The first module compiles them once; every later module
# and tool reuses that (they share its compile flags). Project headers are named in angle brackets
# so the generated header holds no absolute path (the compiler cache keys on relative ones).
set(THV_PCH_HEADERS
  <algorithm> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map>
  <memory> <mutex> <set> <string> <utility> <vector>
  <platform/win32/win_types.h> <platform/d3d8/d3d8.h>)

# The game and its tests include most of the framework through a few of its headers; their
# precompiled headers hold these on top of the standard ones.
set(THV_FRAMEWORK_PCH_HEADERS
  <framework/app/gui_node.h> <framework/app/input_device.h> <framework/app/task.h>
  <framework/core/log.h> <framework/core/module.h> <framework/core/text.h> <framework/core/thread.h>
  <framework/core/uniqueid.h> <framework/effect/effect.h> <framework/gfx/d3d8_device.h>
  <framework/gfx/d3d_copy.h> <framework/gfx/glyph_cache.h> <framework/gfx/state_block.h>
  <framework/gfx/tml.h> <framework/io/archive.h> <framework/io/table_file.h>
  <framework/io/xml_writer.h> <framework/net/http.h> <framework/net/http_reply.h>
  <framework/scene/collision.h> <framework/scene/render_queue_node.h>
  <framework/scene/typed_value.h> <framework/script/script_state.h>
  <framework/sound/sound_handle.h> <platform/d3d8/d3d8_recording.h> <platform/sound/dsound.h>
  <platform/win32/module.h>)

# thv_precompile_own(target headers...): the target compiles these into its own precompiled header.
function(thv_precompile_own target)
  set(headers)
  foreach(h ${ARGN})
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# thv_precompile(target): the shared precompiled header of modules and tools.
function(thv_precompile target)
  get_property(host GLOBAL PROPERTY THV_PCH_HOST)
  if(host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    thv_precompile_own(${target} ${THV_PCH_HEADERS})
    set_property(GLOBAL PROPERTY THV_PCH_HOST ${target})
  endif()
endfunction()

# Unity batches: the sources of one folder compiled a few at a time as one unit, so the headers they
# share are read and their templates instantiated once per batch instead of once per source (most of
# a cold build is header parsing). Off for a quick edit-compile cycle: -DTHV_UNITY=OFF.
option(THV_UNITY "Compile the sources of each folder in batches" ON)
set(THV_UNITY_BATCH 8 CACHE STRING "Sources in one unity batch")

# The game headers most game sources and game tests include (directly or through one another; a
# third to two thirds of them). In unity batches nearly every batch includes them anyway, so only
# unity builds precompile them: with THV_UNITY=OFF an edit of one of them rebuilds its includers
# only, not every game source.
set(THV_GAME_PCH_HEADERS)
if(THV_UNITY)
  set(THV_GAME_PCH_HEADERS
    <game/data/enumerations.h> <game/item/item.h> <game/ui/widgets/widgets.h> <game/app/game_data.h>
    <game/resource/media.h> <game/ui/windows/game_task.h> <game/world/characters/character.h>
    <game/world/map/map.h> <game/world/map/scene.h> <game/ui/hud/hud.h> <game/player/player.h>)
endif()

# thv_unity(out_var name sources...): out_var gets the batch files (in the build folder, naming
# their sources relative to the checkout, so the compiler cache keys them on relative paths as it
# does every other source) and the sources left alone: those alone in their batch and those listed in
# cmake/unity_skip.txt (a source whose file-scope names clash with a neighbour's).
function(thv_unity out name)
  if(NOT THV_UNITY)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/unity_skip.txt skip REGEX "^[^#]")
  set(result)
  set(batch)
  set(batch_dir)
  set(index 0)
  macro(thv_unity_flush)
    list(LENGTH batch n)
    if(n EQUAL 1)
      list(APPEND result ${CMAKE_SOURCE_DIR}/${batch})
    elseif(n GREATER 1)
      set(content)
      foreach(rel ${batch})
        string(APPEND content "#include \"${rel}\"\n")
      endforeach()
      set(file ${CMAKE_BINARY_DIR}/unity/${name}_${index}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
      list(APPEND result ${file})
      math(EXPR index "${index} + 1")
    endif()
    set(batch)
  endmacro()
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    if(rel IN_LIST skip)
      list(APPEND result ${src})
      continue()
    endif()
    get_filename_component(dir ${rel} DIRECTORY)
    list(LENGTH batch n)
    if(NOT dir STREQUAL batch_dir OR n GREATER_EQUAL THV_UNITY_BATCH)
      thv_unity_flush()
      set(batch_dir ${dir})
    endif()
    list(APPEND batch ${rel})
  endforeach()
  thv_unity_flush()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
