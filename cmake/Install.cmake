# Installation: the programs, the static library with its one public header,
# a CMake package (find_package(ostrel) gives ostrel::configlib), a
# pkg-config file, the manual pages, the example, and the Debian package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The library keeps its own name, libconfiglib.a, beside the programs that
# link it; pkg-config users link it with -lconfiglib.
set(OSTREL_LIBRARY_NAME configlib)
# The public header needs C++17; consumers of the package get at least that.
target_compile_features(configlib INTERFACE cxx_std_17)

install(TARGETS configlib EXPORT ostrelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostrel)
install(TARGETS ${OSTREL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The CMake package: relocatable, found under <prefix>/lib/cmake/ostrel.
set(OSTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ostrel)
install(EXPORT ostrelTargets NAMESPACE ostrel:: DESTINATION ${OSTREL_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ostrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ostrelConfig.cmake INSTALL_DESTINATION ${OSTREL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ostrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ostrelConfig.cmake ${PROJECT_BINARY_DIR}/ostrelConfigVersion.cmake
  DESTINATION ${OSTREL_CMAKE_DIR})

# pkg-config: the paths are relative to the .pc file itself, so the file is
# right for "cmake --install --prefix", for DESTDIR and for the package alike.
set(OSTREL_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
function(ostrel_pc_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
file(RELATIVE_PATH OSTREL_PC_TO_PREFIX /prefix/${OSTREL_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" OSTREL_PC_TO_PREFIX "${OSTREL_PC_TO_PREFIX}")
ostrel_pc_path(OSTREL_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
ostrel_pc_path(OSTREL_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ostrel.pc.in ${PROJECT_BINARY_DIR}/ostrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ostrel.pc DESTINATION ${OSTREL_PC_DIR})

set(OSTREL_MAN_PAGES1 ostrel2golded.1 ostrel2squish.1 ostrel2msged.1 ostrel2json.1)
list(TRANSFORM OSTREL_MAN_PAGES1 PREPEND ${PROJECT_SOURCE_DIR}/man/)
install(FILES ${OSTREL_MAN_PAGES1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/ostrel.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/config DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

if(OSTREL_TESTS)
  # Install into a scratch prefix and build a consumer with each mechanism.
  # The consumer is built with the compiler and sanitizer flags of this tree,
  # since it links this tree's library.
  set(consumerFlags "")
  if(OSTREL_SANITIZE)
    set(consumerFlags "-fsanitize=address,undefined -fno-sanitize-recover=all")
  endif()
  add_test(NAME Install.ConsumerBuildsAgainstInstalledTree
    COMMAND ${PROJECT_SOURCE_DIR}/tests/install/run ${PROJECT_BINARY_DIR})
  set_tests_properties(Install.ConsumerBuildsAgainstInstalledTree PROPERTIES
    ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER};OSTREL_CONSUMER_FLAGS=${consumerFlags}"
    LABELS install)
  add_test(NAME ManPages.RenderCleanAndMatchPrograms
    COMMAND ${PROJECT_SOURCE_DIR}/tests/man/run ${PROJECT_SOURCE_DIR}/man
      $<TARGET_FILE_DIR:ostrel2golded> ${PROJECT_SOURCE_DIR}/configlib/src/dispatch.cpp)
  set_tests_properties(ManPages.RenderCleanAndMatchPrograms PROPERTIES LABELS man)
  add_test(NAME ManPages.ExamplesDoWhatThePagesSay
    COMMAND ${PROJECT_SOURCE_DIR}/tests/man/examples ${PROJECT_SOURCE_DIR}/man $<TARGET_FILE_DIR:ostrel2golded>)
  set_tests_properties(ManPages.ExamplesDoWhatThePagesSay PROPERTIES LABELS man)
  # The example that the README converts stays free of complaints.
  add_test(NAME Examples.ConvertWithoutComplaint
    COMMAND ${PROJECT_SOURCE_DIR}/examples/run $<TARGET_FILE_DIR:ostrel2golded> ${PROJECT_BINARY_DIR}/examples-out)
  set_tests_properties(Examples.ConvertWithoutComplaint PROPERTIES LABELS examples
    FAIL_REGULAR_EXPRESSION "Unrecognized line|Error [0-9]|Could not|WARNING|Logical Defect")
endif()

# The Debian package: "cpack -G DEB" in the build tree.
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VENDOR "ostrel")
set(CPACK_PACKAGE_CONTACT "ostrel maintainers <ostrel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration converters for a FidoNet-style mail node")
# CPack puts the summary first and indents these lines for the control file.
set(CPACK_PACKAGE_DESCRIPTION "ostrel reads the central configuration of a FidoNet-style mail node,
checks every line, and writes from it the configurations of the GoldEd
and Msged mail readers and the area lines of the Squish mail processor
(ostrel2golded, ostrel2msged, ostrel2squish), or the whole parsed record
as JSON (ostrel2json).

The static library, its header, a CMake package and a pkg-config file
are included for programs that read the same configuration.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Strips the programs; a static library is never stripped by the install rules.
set(CPACK_STRIP_FILES ON)
find_program(OSTREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(OSTREL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")
include(CPack)
