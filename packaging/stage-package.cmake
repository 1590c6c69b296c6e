# SPDX-License-Identifier: MIT
# Run by cpack once it has staged the packages' files: adds what means
# something only inside a Debian package, so that "cmake --install" leaves
# it out. The staged tree of a part is <staging>/<part>/<prefix>; file(COPY),
# unlike file(INSTALL), does not put $DESTDIR in front of it.
foreach(part IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${part} PART)
  if(CPACK_OSTREL_${PART}_LINTIAN_OVERRIDES)
    file(COPY ${CPACK_OSTREL_${PART}_LINTIAN_OVERRIDES}
      DESTINATION ${CPACK_TEMPORARY_DIRECTORY}/${part}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
