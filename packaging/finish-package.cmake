# SPDX-License-Identifier: MIT
# Run by cpack once it has made the packages, for what CPack cannot say:
#
# - For a shared library CPack writes maintainer scripts that call ldconfig;
#   Debian has the library's package activate the ldconfig trigger instead
#   (lintian rejects the calls).
# - The library packages are "Multi-Arch: same": their files outside the
#   architecture's own directories are the same on every architecture, so
#   the packages of several architectures install side by side.
#
# Such a package is opened, changed so, and made again with the same files.
find_program(OSTREL_DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${deb} NAME)
  string(REGEX REPLACE "_.*" "" package "${name}")
  if(NOT package STREQUAL CPACK_OSTREL_LIBRARY_PACKAGE AND NOT package IN_LIST CPACK_OSTREL_MULTIARCH_SAME)
    continue()
  endif()
  set(tree ${CPACK_TEMPORARY_DIRECTORY}/${package}-rebuilt)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${OSTREL_DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  if(package STREQUAL CPACK_OSTREL_LIBRARY_PACKAGE)
    file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
    file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
    file(CHMOD ${tree}/DEBIAN/triggers PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  if(package IN_LIST CPACK_OSTREL_MULTIARCH_SAME)
    file(READ ${tree}/DEBIAN/control control)
    string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*\n)" "\\1\\2Multi-Arch: same\n" control "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()
  execute_process(COMMAND ${OSTREL_DPKG_DEB} --root-owner-group --build ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
