# The Debian package: `cpack -G DEB` in the build folder writes
# corvantis_<version>_<arch>.deb with everything `cmake --install` puts
# under /usr, its library dependencies found by dpkg-shlibdeps.
#
# Two things differ from a plain install. The default wordlist is a link to
# Debian's own wamerican list, which the package depends on, so the package
# carries no copy of another package's data. And Debian's copyright file,
# changelog and lintian overrides come along.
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
        COMPONENT debian EXCLUDE_FROM_ALL)

# A native package's changelog is changelog.gz.
add_custom_command(OUTPUT ${corvantis_debian_dir}/changelog.gz
  COMMAND ${CORVANTIS_GZIP} -9nc ${PROJECT_SOURCE_DIR}/dist/debian/changelog
          > ${corvantis_debian_dir}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/debian/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(corvantis_debian_files ALL DEPENDS ${corvantis_debian_dir}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${corvantis_debian_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvantis COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME corvantis
        COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvantis)
set(CPACK_PACKAGE_VENDOR "The Corvantis developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "sort domain names by the dictionary words of their name part")
# CPack puts the summary in front of this and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Corvantis sorts long lists of domain names by how their name part reads
as dictionary words: one word, two or three words run together, or two or
three words joined by hyphens. Everything else goes to a list of its own.

The package holds the desktop program corvantis and the batch tool
corvantis-classify, which applies the same rules from the command line to
lists of any size.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVANTIS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CORVANTIS_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Joined to what dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "wamerican")
# The window's Tahoma and MS Sans Serif look-alikes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine")
set(CPACK_STRIP_FILES ON)

# Everything but the bundled copy of the wordlist, as one package
# ("Unspecified" is what an install() without COMPONENT belongs to).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
include(CPack)
