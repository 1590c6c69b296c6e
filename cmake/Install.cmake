# SPDX-License-Identifier: MIT
# Installation in three parts, which are also the three Debian packages:
#
#   programs  (package ostrel)         the programs, their manual pages and
#                                      ostrel(5), the README and the example
#   library   (package libostrel1)     the shared library libostrel.so.1
#   dev       (package libostrel-dev)  the headers, the static library, the
#                                      libostrel.so link, a CMake package
#                                      (find_package(ostrel) gives
#                                      ostrel::ostrel, ostrel::ostrel_static
#                                      and ostrel::configlib), a pkg-config
#                                      file, the section 3 pages
#
# Each part has the licence and the changelog in its documentation directory.
# "cmake --install build" installs all, "--component dev" one of them.
include(CMakePackageConfigHelpers)

# On a multiarch system (Debian and its kin) the library, its CMake package
# and ostrel.pc go to lib/<triplet> under any prefix: one build tree installs
# under /usr/local and packages for /usr, and the linker, pkg-config (also
# for cross builds) and find_package look there under both.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")
endif()
include(GNUInstallDirs)

# The parts, and the package of each; a library package is named after the
# soname.
set(OSTREL_PARTS programs library dev)
set(OSTREL_PROGRAMS_PACKAGE ostrel)
set(OSTREL_LIBRARY_PACKAGE libostrel${PROJECT_VERSION_MAJOR})
set(OSTREL_DEV_PACKAGE libostrel-dev)
foreach(part IN LISTS OSTREL_PARTS)
  string(TOUPPER ${part} PART)
  set(OSTREL_${PART}_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${OSTREL_${PART}_PACKAGE})
endforeach()

# An installed file's place as the install script sees it, under DESTDIR.
function(ostrel_installed_path out dir name)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "\$ENV{DESTDIR}${dir}/${name}" PARENT_SCOPE)
  else()
    set(${out} "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/${name}" PARENT_SCOPE)
  endif()
endfunction()

# Both libraries are libostrel: -lostrel links the shared one.
set(OSTREL_LIBRARY_NAME ostrel)

install(TARGETS configlib EXPORT ostrelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostrel COMPONENT dev)
# libostrel.so.1 and the file it names in the library part, the link
# libostrel.so, which only a build needs, in dev. A shared library is not
# a program: no execute bits.
install(TARGETS ostrel EXPORT ostrelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT dev
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS ${OSTREL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

# "--strip" (which the package uses) strips the programs; as dh_strip does,
# it also drops the sections that only name the tools, and takes from the
# library its debugging data but not the symbols that its users link.
foreach(program IN LISTS OSTREL_PROGRAMS)
  ostrel_installed_path(file ${CMAKE_INSTALL_BINDIR} $<TARGET_FILE_NAME:${program}>)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \"${file}\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT programs)
endforeach()
ostrel_installed_path(file ${CMAKE_INSTALL_LIBDIR} $<TARGET_FILE_NAME:configlib>)
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment --remove-section=.note
    --enable-deterministic-archives \"${file}\" COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT dev)
# The shared library keeps the symbols it exports, as dh_strip leaves them.
ostrel_installed_path(file ${CMAKE_INSTALL_LIBDIR} $<TARGET_FILE_NAME:ostrel>)
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
    \"${file}\" COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT library)

# The CMake package: relocatable, found under <prefix>/<libdir>/cmake/ostrel.
set(OSTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ostrel)
install(EXPORT ostrelTargets NAMESPACE ostrel:: DESTINATION ${OSTREL_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ostrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ostrelConfig.cmake INSTALL_DESTINATION ${OSTREL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ostrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ostrelConfig.cmake ${PROJECT_BINARY_DIR}/ostrelConfigVersion.cmake
  DESTINATION ${OSTREL_CMAKE_DIR} COMPONENT dev)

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
install(FILES ${PROJECT_BINARY_DIR}/ostrel.pc DESTINATION ${OSTREL_PC_DIR} COMPONENT dev)

# The manual pages: each program's own page, then the others. A page of
# section 3 is about the library and goes with it. All are installed
# compressed as Debian wants them: gzip -9, without name and time.
set(OSTREL_MAN_PAGES)
foreach(program IN LISTS OSTREL_PROGRAMS)
  list(APPEND OSTREL_MAN_PAGES ${program}.1)
endforeach()
# The library's own pages: the C++ interface, and the C interface.
set(OSTREL_LIBRARY_MAN_PAGES libostrel.3 libostrel-c.3)
list(APPEND OSTREL_MAN_PAGES ostrel.5 ${OSTREL_LIBRARY_MAN_PAGES})

find_program(OSTREL_GZIP gzip REQUIRED)
# Compresses SOURCE into <build>/DIR/NAME.gz; the file's name goes to OUT.
function(ostrel_gzip out source dir name)
  set(copy ${PROJECT_BINARY_DIR}/${dir}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${OSTREL_GZIP} -9nf ${copy}
    DEPENDS ${source} VERBATIM)
  set(${out} ${copy}.gz PARENT_SCOPE)
endfunction()

set(OSTREL_COMPRESSED)
foreach(page IN LISTS OSTREL_MAN_PAGES)
  if(NOT page MATCHES "\\.([1-9])[^.]*$")
    message(FATAL_ERROR "man/${page}: no section in the name")
  endif()
  set(section ${CMAKE_MATCH_1})
  if(section EQUAL 3)
    set(component dev)
  else()
    set(component programs)
  endif()
  ostrel_gzip(gz ${PROJECT_SOURCE_DIR}/man/${page} man ${page})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  list(APPEND OSTREL_COMPRESSED ${gz})
endforeach()

# The changelog, in Debian's format for a package of its own making; its
# newest entry must be this version, so that neither is changed alone.
set(OSTREL_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${OSTREL_CHANGELOG} newest LIMIT_COUNT 1)
string(REPLACE "." "\\." version "${PROJECT_VERSION}")
if(NOT newest MATCHES "^ostrel \\(${version}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${newest}\", not with version ${PROJECT_VERSION}")
endif()
ostrel_gzip(changelog ${OSTREL_CHANGELOG} packaging changelog)
list(APPEND OSTREL_COMPRESSED ${changelog})
add_custom_target(ostrel_compressed_docs ALL DEPENDS ${OSTREL_COMPRESSED})

# The copyright file in Debian's machine-readable format, from LICENSE: its
# copyright line, and the text below it as a paragraph (each line indented
# by one blank, an empty line as " .").
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence text")
endif()
set(OSTREL_COPYRIGHT "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" license "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " OSTREL_LICENSE_TEXT " ${license}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)

foreach(part IN LISTS OSTREL_PARTS)
  string(TOUPPER ${part} PART)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${changelog}
    DESTINATION ${OSTREL_${PART}_DOCDIR} COMPONENT ${part})
endforeach()

# The example, ready to copy and run: its directories are relative to its
# own, and the empty ones it needs come with it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${OSTREL_PROGRAMS_DOCDIR} COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/config DESTINATION ${OSTREL_PROGRAMS_DOCDIR}/examples
  COMPONENT programs)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/run DESTINATION ${OSTREL_PROGRAMS_DOCDIR}/examples
  COMPONENT programs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/spool DESTINATION ${OSTREL_PROGRAMS_DOCDIR}/examples
  COMPONENT programs PATTERN .gitkeep EXCLUDE)

# What tests/install/run and .ci/package expect installed, one name a line.
string(REPLACE ";" "\n" programs "${OSTREL_PROGRAMS}")
file(WRITE ${PROJECT_BINARY_DIR}/ostrel-programs.txt "${programs}\n")
set(packages)
foreach(part IN LISTS OSTREL_PARTS)
  string(TOUPPER ${part} PART)
  string(APPEND packages "${OSTREL_${PART}_PACKAGE}\n")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/ostrel-packages.txt "${packages}")
string(REPLACE ";" "\n" pages "${OSTREL_MAN_PAGES}")
file(WRITE ${PROJECT_BINARY_DIR}/ostrel-man-pages.txt "${pages}\n")

if(OSTREL_TESTS)
  # Install into scratch prefixes, whole and by part, and build a consumer
  # with each mechanism. The consumer is built with the compiler and
  # sanitizer flags of this tree, since it links this tree's library.
  set(consumerFlags "")
  set(consumerLinkFlags "")
  if(OSTREL_SANITIZE)
    set(consumerFlags "-fsanitize=address,undefined -fno-sanitize-recover=all")
    # clang links a C program without the C++ part of the sanitizers' runtime,
    # which the library's checks need, and that part needs the C++ library.
    if(CMAKE_C_COMPILER_ID MATCHES "Clang")
      set(consumerLinkFlags "-fsanitize-link-c++-runtime -lstdc++")
    endif()
  endif()
  set(consumerEnvironment CXX=${CMAKE_CXX_COMPILER} CC=${CMAKE_C_COMPILER}
    "OSTREL_CONSUMER_FLAGS=${consumerFlags}" "OSTREL_CONSUMER_LINK_FLAGS=${consumerLinkFlags}")
  add_test(NAME Install.ConsumerBuildsAgainstInstalledTree
    COMMAND ${PROJECT_SOURCE_DIR}/tests/install/run ${PROJECT_BINARY_DIR})
  set_tests_properties(Install.ConsumerBuildsAgainstInstalledTree PROPERTIES
    ENVIRONMENT "${consumerEnvironment}"
    LABELS install RESOURCE_LOCK install_manifest)
  # The README's shell examples, run as a newcomer would run them.
  add_test(NAME Readme.ExamplesDoWhatTheReadmeSays
    COMMAND ${PROJECT_SOURCE_DIR}/tests/readme/run ${PROJECT_SOURCE_DIR} $<TARGET_FILE_DIR:ostrel2golded>)
  set_tests_properties(Readme.ExamplesDoWhatTheReadmeSays PROPERTIES LABELS readme RESOURCE_LOCK install_manifest)
  add_test(NAME ManPages.RenderCleanAndMatchPrograms
    COMMAND ${PROJECT_SOURCE_DIR}/tests/man/run ${PROJECT_SOURCE_DIR}/man
      $<TARGET_FILE_DIR:ostrel2golded> ${PROJECT_SOURCE_DIR}/configlib/src/dispatch.cpp)
  set_tests_properties(ManPages.RenderCleanAndMatchPrograms PROPERTIES LABELS man)
  add_test(NAME ManPages.ExamplesDoWhatThePagesSay
    COMMAND ${PROJECT_SOURCE_DIR}/tests/man/examples ${PROJECT_SOURCE_DIR}/man $<TARGET_FILE_DIR:ostrel2golded>)
  set_tests_properties(ManPages.ExamplesDoWhatThePagesSay PROPERTIES LABELS man)
  # The library page's example programs, built as its readers build them
  # against this tree's library and header (as the consumer above).
  add_test(NAME ManPages.LibraryExamplesCompileAndRun
    COMMAND ${PROJECT_SOURCE_DIR}/tests/man/library ${PROJECT_SOURCE_DIR}/man
      ${PROJECT_SOURCE_DIR}/configlib/include ${PROJECT_BINARY_DIR}/include $<TARGET_FILE:configlib>)
  set_tests_properties(ManPages.LibraryExamplesCompileAndRun PROPERTIES
    ENVIRONMENT "${consumerEnvironment}"
    LABELS man)
  # The example that the README converts stays free of complaints.
  add_test(NAME Examples.ConvertWithoutComplaint
    COMMAND ${PROJECT_SOURCE_DIR}/examples/run $<TARGET_FILE_DIR:ostrel2golded> ${PROJECT_BINARY_DIR}/examples-out)
  set_tests_properties(Examples.ConvertWithoutComplaint PROPERTIES LABELS examples
    FAIL_REGULAR_EXPRESSION "Unrecognized line|Error [0-9]|Could not|WARNING|Logical Defect")
  # The shared library exports the public interface and nothing else.
  add_test(NAME Library.ExportsThePublicInterfaceAlone
    COMMAND ${PROJECT_SOURCE_DIR}/tests/symbols/run $<TARGET_FILE:ostrel> ${PROJECT_VERSION_MAJOR}
      ${PROJECT_SOURCE_DIR}/configlib/include/ostrel/ostrel.h ${PROJECT_SOURCE_DIR}/configlib/include/ostrel/config.h)
  set_tests_properties(Library.ExportsThePublicInterfaceAlone PROPERTIES LABELS install)
  # Every source file is built: the lists of sources name them all.
  add_test(NAME Sources.EverySourceFileIsListed COMMAND ${PROJECT_SOURCE_DIR}/tests/sources/run ${PROJECT_SOURCE_DIR})
  set_tests_properties(Sources.EverySourceFileIsListed PROPERTIES LABELS license)
  # Every source file names its licence; the test lists any that does not.
  add_test(NAME License.EverySourceFileNamesItsLicence
    COMMAND ${PROJECT_SOURCE_DIR}/tests/license/run ${PROJECT_SOURCE_DIR})
  set_tests_properties(License.EverySourceFileNamesItsLicence PROPERTIES LABELS license)
endif()

# The three Debian packages: "cpack -G DEB" in the build tree.
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VENDOR "ostrel")
set(CPACK_PACKAGE_CONTACT "ostrel maintainers <ostrel@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
foreach(part IN LISTS OSTREL_PARTS)
  string(TOUPPER ${part} PART)
  set(CPACK_DEBIAN_${PART}_PACKAGE_NAME ${OSTREL_${PART}_PACKAGE})
  set(CPACK_DEBIAN_${PART}_PACKAGE_SOURCE ${OSTREL_PROGRAMS_PACKAGE})
endforeach()
# The first line of each description is its summary; CPack indents the rest
# for the control file. CPACK_PACKAGE_DESCRIPTION_SUMMARY stays unset, since
# CPack would put it in front of each.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "configuration checker and converters for a FidoNet-style mail node
ostrel reads the central configuration of a FidoNet-style mail node,
checks every line, and writes from it the configurations of the GoldEd
and Msged mail readers and the area lines of the Squish mail processor
(ostrel2golded, ostrel2msged, ostrel2squish), or the whole parsed record
as JSON (ostrel2json). ostrel-check lists the configuration's errors and
likely mistakes as file:line diagnostics, for editors, scripts and cron.
ostrel-import reads the area lists of those programs and of AREAS.BBS
back into configuration statements.

The configuration language is described in ostrel(5); a commented example
node is in /usr/share/doc/ostrel/examples.")
# The two library packages, as Debian ships a library: the shared library
# alone, and what a build needs.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "library for reading a FidoNet-style node configuration
The ostrel configuration library finds, reads and checks the central
configuration of a FidoNet-style mail node as the ostrel programs do, and
hands a program one record of it, through a C interface and a C++ one.

This package holds the shared library.")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${OSTREL_LIBRARY_PACKAGE} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "development files for reading a FidoNet-style node configuration
The ostrel configuration library finds, reads and checks the central
configuration of a FidoNet-style mail node as the ostrel programs do, and
hands a program one record of it. Its C header ostrel/ostrel.h is C99; its
C++ header ostrel/config.h needs C++17 or later.

This package holds the headers, the static library, a CMake package
(find_package(ostrel) gives the targets ostrel::ostrel and
ostrel::ostrel_static), the pkg-config file ostrel.pc and the manual pages
libostrel(3) and libostrel-c(3).")
# A program built against the shared library needs at least this version.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The example's empty directories are meant (packaging/lintian-overrides).
set(CPACK_OSTREL_PROGRAMS_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides/${OSTREL_PROGRAMS_PACKAGE})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/stage-package.cmake)
# The shared library's package activates the ldconfig trigger, and the two
# library packages are Multi-Arch: same (packaging/finish-package.cmake).
set(CPACK_OSTREL_LIBRARY_PACKAGE ${OSTREL_LIBRARY_PACKAGE})
set(CPACK_OSTREL_MULTIARCH_SAME ${OSTREL_LIBRARY_PACKAGE} ${OSTREL_DEV_PACKAGE})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/finish-package.cmake)
# The package strips as "cmake --install --strip" does (see above).
set(CPACK_STRIP_FILES ON)
# The programs and the shared library need the C and C++ libraries at run
# time. The programs link the static library: they come from the same
# source at the same version, so they gain nothing from the shared one, and
# the package installs and runs without it, from any prefix.
find_program(OSTREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(OSTREL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")
include(CPack)
