# libnsgif 0.2.1 (gif_* interface): an installed copy found by pkg-config when native,
# else built as a static library from the sources scripts/setup.sh unpacks into .deps/.
set(NSGIF_SOURCE_DIR ${KUDOVANE_DEPS_DIR}/libnsgif)

if(NOT CMAKE_CROSSCOMPILING AND NOT KUDOVANE_NSGIF_FROM_SOURCE)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    # Release 1.0 renamed the interface to nsgif_*: only older ones have gif_*.
    pkg_check_modules(NSGIF_PC QUIET IMPORTED_TARGET "libnsgif<1")
  endif()
endif()

if(NSGIF_PC_FOUND)
  add_library(nsgif INTERFACE)
  target_link_libraries(nsgif INTERFACE PkgConfig::NSGIF_PC)
  message(STATUS "libnsgif: installed ${NSGIF_PC_VERSION}")
elseif(EXISTS ${NSGIF_SOURCE_DIR}/src/libnsgif.c)
  add_library(nsgif STATIC ${NSGIF_SOURCE_DIR}/src/libnsgif.c ${NSGIF_SOURCE_DIR}/src/lzw.c)
  target_include_directories(nsgif SYSTEM PUBLIC ${NSGIF_SOURCE_DIR}/include)
  target_include_directories(nsgif PRIVATE ${NSGIF_SOURCE_DIR}/src)
  set_target_properties(nsgif PROPERTIES C_STANDARD 99 C_VISIBILITY_PRESET hidden)
  target_compile_options(nsgif PRIVATE -w)
  message(STATUS "libnsgif: built from ${NSGIF_SOURCE_DIR}")
else()
  message(FATAL_ERROR "libnsgif not found: run scripts/setup.sh")
endif()
