# The Debian packages: `cpack -G DEB` in the build folder writes two, from
# the two components of cmake/Install.cmake, their library dependencies
# found by dpkg-shlibdeps:
#   corvantis-classify_<version>_<arch>.deb  the batch tool, its help, manual
#                                            page, completion and default
#                                            wordlist; no Qt
#   corvantis_<version>_<arch>.deb           the window, its manual page,
#                                            menu entry, icons and metainfo;
#                                            depends on the first
# Built for users, they are built with Debian's build flags
# (-DCORVANTIS_DEBIAN_BUILDFLAGS=ON, as scripts/package does).
#
# Two things differ from a plain install. The default wordlist is a link to
# Debian's own wamerican list, which the batch tool's package depends on, so
# no package carries a copy of another package's data. And Debian's
# copyright file, changelog and lintian overrides come along.
set(CORVANTIS_PACKAGE_MAINTAINER "Corvantis developers <developers@corvantis.app>" CACHE STRING
    "Maintainer field of the Debian package")

set(CORVANTIS_DEBIAN_WORDLIST /usr/share/dict/american-english)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Relative, as Debian wants links inside /usr, and so that an unpacked tree
# (dpkg -x) points into itself.
cmake_path(RELATIVE_PATH CORVANTIS_DEBIAN_WORDLIST
           BASE_DIRECTORY "${CPACK_PACKAGING_INSTALL_PREFIX}/${CORVANTIS_INSTALL_APPDIR}"
           OUTPUT_VARIABLE corvantis_wordlist_link)
set(corvantis_debian_dir ${CMAKE_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${corvantis_debian_dir})
file(CREATE_LINK ${corvantis_wordlist_link} ${corvantis_debian_dir}/wordlist.txt SYMBOLIC)
install(FILES ${corvantis_debian_dir}/wordlist.txt DESTINATION ${CORVANTIS_INSTALL_APPDIR}
        COMPONENT classify_debian EXCLUDE_FROM_ALL)

# A native package's changelog is changelog.gz; each package has its own
# copy, and its copyright file, in its own doc folder.
add_custom_command(OUTPUT ${corvantis_debian_dir}/changelog.gz
  COMMAND ${CORVANTIS_GZIP} -9nc ${PROJECT_SOURCE_DIR}/dist/debian/changelog
          > ${corvantis_debian_dir}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/debian/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(corvantis_debian_files ALL DEPENDS ${corvantis_debian_dir}/changelog.gz)
foreach(package IN ITEMS classify window)
  set(name corvantis-classify)
  if(package STREQUAL window)
    set(name corvantis)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${corvantis_debian_dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${package}_debian
          EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME corvantis-classify
        COMPONENT classify_debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvantis)
set(CPACK_PACKAGE_VENDOR "The Corvantis developers")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVANTIS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CORVANTIS_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SOURCE corvantis)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

# One package a group; the Debian files go with their program's group.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL classify classify_debian)
set(CPACK_COMPONENT_CLASSIFY_GROUP classify)
set(CPACK_COMPONENT_CLASSIFY_DEBIAN_GROUP classify)
if(CORVANTIS_GUI)
  list(APPEND CPACK_COMPONENTS_ALL window window_debian)
  set(CPACK_COMPONENT_WINDOW_GROUP window)
  set(CPACK_COMPONENT_WINDOW_DEBIAN_GROUP window)
endif()

# CPack puts the summary in front of the description and indents it as
# Debian wants.
set(corvantis_about_text
"Corvantis sorts long lists of domain names by how their name part reads
as dictionary words: one word, two or three words run together, or two or
three words joined by hyphens. Everything else goes to a list of its own.")

set(CPACK_DEBIAN_CLASSIFY_PACKAGE_NAME corvantis-classify)
set(CPACK_DEBIAN_CLASSIFY_DESCRIPTION
"sort domain names by dictionary words, from the command line
${corvantis_about_text}

This package holds the batch tool corvantis-classify, which applies the
rules to lists of any size, for scripts and servers, without a desktop.")
# Joined to what dpkg-shlibdeps finds.
set(CPACK_DEBIAN_CLASSIFY_PACKAGE_DEPENDS "wamerican")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME corvantis)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
"sort domain names by the dictionary words of their name part
${corvantis_about_text}

This package holds the desktop program corvantis; the batch tool comes
with it, from corvantis-classify.")
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "corvantis-classify (= ${PROJECT_VERSION})")
# The window's Tahoma and MS Sans Serif look-alikes.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "fonts-wine")
include(CPack)
