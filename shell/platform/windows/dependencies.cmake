# The Windows build's libraries, cross-built from Debian's sources by tools/windows/deps.sh into
# ZAQPOP_WINDOWS_DEPS (include/, lib/). They get the same target names the Linux build takes
# from pkg-config and CMake packages, so the rest of the build names them one way.
set(ZAQPOP_WINDOWS_DEPS "" CACHE PATH "Prefix of the cross-built libraries (tools/windows/deps.sh)")
if(NOT IS_DIRECTORY "${ZAQPOP_WINDOWS_DEPS}/lib" OR NOT EXISTS "${ZAQPOP_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "ZAQPOP_WINDOWS_DEPS='${ZAQPOP_WINDOWS_DEPS}' holds no cross-built "
                      "libraries: run tools/windows/deps.sh (make windows does)")
endif()

find_package(Threads REQUIRED)

function(zaqpop_windows_library target)
  if(TARGET ${target})
    return()
  endif()
  set(_files "")
  foreach(_name IN LISTS ARGN)
    set(_file "${ZAQPOP_WINDOWS_DEPS}/lib/lib${_name}.a")
    if(NOT EXISTS "${_file}")
      message(FATAL_ERROR "${_file} is missing: rebuild the cache with tools/windows/deps.sh")
    endif()
    list(APPEND _files "${_file}")
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${ZAQPOP_WINDOWS_DEPS}/include"
    INTERFACE_LINK_LIBRARIES "${_files}")
endfunction()

# brotli's static libraries carry a -static suffix; the common part comes last for the linker.
zaqpop_windows_library(PkgConfig::BROTLI brotlidec-static brotlienc-static brotlicommon-static)
zaqpop_windows_library(PkgConfig::ZAQ_SODIUM sodium)
set_property(TARGET PkgConfig::ZAQ_SODIUM APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
zaqpop_windows_library(GTest::gtest gtest)
set_property(TARGET GTest::gtest APPEND PROPERTY INTERFACE_LINK_LIBRARIES Threads::Threads)
zaqpop_windows_library(GTest::gtest_main gtest_main)
set_property(TARGET GTest::gtest_main APPEND PROPERTY INTERFACE_LINK_LIBRARIES GTest::gtest)
if(NOT TARGET nlohmann_json::nlohmann_json)
  # Headers only, from a folder that holds nothing but nlohmann/.
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${ZAQPOP_WINDOWS_DEPS}/include")
endif()
