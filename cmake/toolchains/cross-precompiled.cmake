# Read after project() by the cross toolchain files. For a cross compiler
# much of a file's time is parsing the C++ library, glm and fmt; the pure
# libraries (built with the same options) parse them once, from one
# precompiled header that the first of them makes and the others reuse.
# Targets that have precompiled headers of their own keep them. With the
# header first, MinGW's g++ 12 inlines a string_view search in the durable
# file's clean-up differently and then warns falsely that it reads past the
# largest object; that one warning is off there.
if(NOT PROJECT_NAME STREQUAL "ossuvane")
  return()
endif()
function(ossuvane_cross_precompiled_headers)
  get_property(targets DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
  set(owner "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(headers ${target} PRECOMPILE_HEADERS)
    if(NOT type STREQUAL "STATIC_LIBRARY" OR NOT "-Werror" IN_LIST options OR headers)
      continue()
    endif()
    if(WIN32)
      target_compile_options(${target} PRIVATE -Wno-stringop-overread)
    endif()
    if(owner)
      target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
      set(owner ${target})
      target_precompile_headers(${target} PRIVATE
        <algorithm> <array> <cmath> <cstdint> <optional> <span> <string> <string_view> <vector>
        <glm/glm.hpp> <fmt/format.h>)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL ossuvane_cross_precompiled_headers)
