# Installing. The programs look for help.txt and the package's default
# wordlist next to their own file, so both programs and those files go
# together into one private folder; small launchers on the PATH start them
# from there.
#
# Two components, which the Debian package makes two packages of
# (cmake/Package.cmake): "classify", the batch tool and everything it needs
# (the default for an install() that names none, so that a file added to
# the batch tool is never left out), and "window", the desktop program with
# its menu entry, icons and metainfo.
include(GNUInstallDirs)

set(CORVANTIS_INSTALL_APPDIR ${CMAKE_INSTALL_LIBEXECDIR}/corvantis)

# The launcher finds the private folder relative to its own place, so an
# installed tree can be moved (or installed with --prefix) as a whole.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CORVANTIS_INSTALL_APPDIR}")
  set(corvantis_launch_dir "${CMAKE_INSTALL_FULL_LIBEXECDIR}/corvantis")
else()
  cmake_path(RELATIVE_PATH CORVANTIS_INSTALL_APPDIR BASE_DIRECTORY "${CMAKE_INSTALL_BINDIR}"
             OUTPUT_VARIABLE corvantis_relative_appdir)
  set(corvantis_launch_dir "$(dirname \"$(readlink -f \"$0\")\")/${corvantis_relative_appdir}")
endif()

function(corvantis_install_program target component)
  if(NOT TARGET ${target})
    return()
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CORVANTIS_INSTALL_APPDIR} COMPONENT ${component})
  set(launcher ${CMAKE_BINARY_DIR}/launchers/${target})
  file(CONFIGURE OUTPUT ${launcher} CONTENT
"#!/bin/sh
# Starts ${target} from its own folder, where its help and wordlists are.
exec \"${corvantis_launch_dir}/${target}\" \"$@\"
" @ONLY)
  install(PROGRAMS ${launcher} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
endfunction()

corvantis_install_program(corvantis window)
corvantis_install_program(corvantis-classify classify)

# The window's Help opens it from the same folder; the window's package
# depends on the batch tool's, which carries it.
install(FILES ${PROJECT_SOURCE_DIR}/about/help.txt DESTINATION ${CORVANTIS_INSTALL_APPDIR}
        COMPONENT classify)
# The batch tool's --reading maps it from beside its program.
install(FILES ${CORVANTIS_READING_MODEL} DESTINATION ${CORVANTIS_INSTALL_APPDIR}
        COMPONENT classify)
# A component of its own: the Debian package links Debian's list instead of
# carrying this copy (cmake/Package.cmake).
if(EXISTS "${CORVANTIS_DEFAULT_WORDLIST}")
  install(FILES ${CORVANTIS_DEFAULT_WORDLIST} DESTINATION ${CORVANTIS_INSTALL_APPDIR}
          RENAME wordlist.txt COMPONENT bundled_wordlist)
endif()

if(TARGET corvantis)
  install(FILES ${PROJECT_SOURCE_DIR}/about/corvantis.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
endif()
