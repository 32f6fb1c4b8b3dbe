# debian/ against the tree it packages: the upstream part of the version in debian/changelog is
# the one in project(), and the copyright of debian/copyright's "Files: *" is LICENSE's.
# Usage: cmake -DSOURCE=DIR -DVERSION=X.Y.Z -DCOPYRIGHT="YEAR HOLDER" -P check-debian.cmake
file(STRINGS ${SOURCE}/debian/changelog head LIMIT_COUNT 1)
if(NOT head MATCHES "^ciarlotto \\(([^)]+)-[^)-]+\\) ")
  message(FATAL_ERROR "debian/changelog: no version with a Debian revision in: ${head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "debian/changelog starts with version ${CMAKE_MATCH_1}, project() says "
          "${VERSION}: add an entry, e.g. dch -v ${VERSION}-1 (DEBFULLNAME and DEBEMAIL name "
          "its author)")
endif()
file(READ ${SOURCE}/debian/copyright copyright)
if(NOT copyright MATCHES "\nFiles: \\*\nCopyright: ([^\n]*)\n")
  message(FATAL_ERROR "debian/copyright has no Files: * paragraph")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL COPYRIGHT)
  message(FATAL_ERROR "debian/copyright gives ${CMAKE_MATCH_1} for Files: *, LICENSE gives "
          "${COPYRIGHT}")
endif()
file(STRINGS ${SOURCE}/debian/source/format format)
if(NOT format STREQUAL "3.0 (quilt)")
  message(FATAL_ERROR "debian/source/format: ${format}, not 3.0 (quilt)")
endif()
message(STATUS "debian/: version ${VERSION}, copyright ${COPYRIGHT}, 3.0 (quilt)")
