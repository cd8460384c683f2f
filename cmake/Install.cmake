# What cmake --install puts into the prefix: the controller library (static, whole, and
# shared), its header, a pkg-config file for each build of it, the CMake package Kudovane
# (find_package(Kudovane) gives Kudovane::control and Kudovane::control_static) and the
# Python module's folder for pip. On Windows also the .def of the DLL's exports and an
# import library for Microsoft's linker.
include(CMakePackageConfigHelpers)

install(TARGETS kudovane_control kudovane_control_static EXPORT KudovaneTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES controlkit/kudovane_control.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES ${KUDOVANE_CONTROL_DEF} ${KUDOVANE_CONTROL_LIB} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# pkg-config: the prefix is found from the file's own place, so the prefix may move.
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH KUDOVANE_PC_PREFIX /${pkgconfig_dir} /)
string(REGEX REPLACE "/$" "" KUDOVANE_PC_PREFIX "\${pcfiledir}/${KUDOVANE_PC_PREFIX}")
list(TRANSFORM KUDOVANE_CONTROL_SYSTEM_LIBRARIES PREPEND -l OUTPUT_VARIABLE system_flags)
list(JOIN system_flags " " KUDOVANE_PC_SYSTEM_LIBRARIES)
set(KUDOVANE_PC_STATIC_FLAGS "")
if(WIN32)
  # Links the MinGW runtimes in: a program that needs none of their DLLs.
  set(KUDOVANE_PC_STATIC_FLAGS "-static ")
endif()
foreach(pc kudovanecontrol kudovanecontrol-static)
  configure_file(cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION ${pkgconfig_dir})
endforeach()

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Kudovane)
install(EXPORT KudovaneTargets NAMESPACE Kudovane:: DESTINATION ${package_dir})
configure_package_config_file(cmake/KudovaneConfig.cmake.in ${CMAKE_BINARY_DIR}/cmake/KudovaneConfig.cmake
  INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/KudovaneConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/KudovaneConfig.cmake ${CMAKE_BINARY_DIR}/cmake/KudovaneConfigVersion.cmake
  DESTINATION ${package_dir})

# The Python module's folder, as the build makes it, for pip install.
set(python_install ${CMAKE_INSTALL_DATADIR}/kudovane/python)
install(FILES ${KUDOVANE_PYTHON_DIR}/pyproject.toml ${KUDOVANE_PYTHON_DIR}/kudovane_build.py
  DESTINATION ${python_install})
install(DIRECTORY ${KUDOVANE_PYTHON_DIR}/kudovane_control DESTINATION ${python_install}
  FILES_MATCHING PATTERN "*.py" PATTERN "*.so" PATTERN "*.dll" PATTERN "__pycache__" EXCLUDE)
