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

# thv_module(name folder [deps...] [RECURSE] [EXCLUDE files...])
# Every .cpp of the folder belongs to the library; new files need no edit here.
function(thv_module name dir)
  cmake_parse_arguments(M "RECURSE" "" "EXCLUDE" ${ARGN})
  if(M_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  endif()
  foreach(ex ${M_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_UNPARSED_ARGUMENTS})
    thv_precompile(${name})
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
