# Third-party dependencies, all installed by scripts/setup.sh: header-only stb and
# nlohmann-json from Debian, GoogleTest, libnsgif, the still decoders and libwebp from .deps/.
set(KUDOVANE_DEPS_DIR ${CMAKE_SOURCE_DIR}/.deps)

# Debian's header-only packages live under /usr/include; the MinGW compiler does not
# search there, so point it at the exact folders only.
find_path(STB_INCLUDE_DIR stb/stb_image.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(stb INTERFACE)
target_include_directories(stb SYSTEM INTERFACE ${STB_INCLUDE_DIR}/stb)

find_path(NLOHMANN_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(nlohmann_json_headers INTERFACE)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/include-nlohmann)
file(COPY ${NLOHMANN_INCLUDE_DIR}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/include-nlohmann)
target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/include-nlohmann)

include(${CMAKE_CURRENT_LIST_DIR}/Nsgif.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/StillDecoders.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Webp.cmake)

if(KUDOVANE_TESTS)
  if(WIN32 OR KUDOVANE_GTEST_FROM_SOURCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # GoogleTest 1.12 and later name their targets GTest::* themselves.
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gmock ALIAS gmock)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()
