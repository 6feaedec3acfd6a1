# What `cmake --install` puts under the prefix: the shared library with its SONAME links, the
# public header tree (include/formlet/), the CMake package (find_package(Formlet) gives the
# target Formlet::formlet) and the pkg-config file formlet.pc. The internals' headers, the
# tests, the site and the examples are not installed.
include(CMakePackageConfigHelpers)

install(TARGETS formlet EXPORT FormletTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/formlet DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

set(FORMLET_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Formlet)
install(EXPORT FormletTargets NAMESPACE Formlet:: DESTINATION ${FORMLET_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/FormletConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/FormletConfig.cmake
                              INSTALL_DESTINATION ${FORMLET_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/FormletConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/FormletConfig.cmake
              ${PROJECT_BINARY_DIR}/FormletConfigVersion.cmake
        DESTINATION ${FORMLET_CMAKE_DIR})

# formlet.pc finds the prefix from its own place (${pcfiledir}), so the file stays right when
# the prefix is chosen at install time (cmake --install --prefix).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(FORMLET_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(FORMLET_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(FORMLET_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(FORMLET_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
file(RELATIVE_PATH FORMLET_PC_PREFIX_FROM_PCFILEDIR
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" FORMLET_PC_PREFIX_FROM_PCFILEDIR "${FORMLET_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/formlet.pc.in ${PROJECT_BINARY_DIR}/formlet.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/formlet.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
