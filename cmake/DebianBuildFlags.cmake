# Debian's build flags, as dpkg-buildflags gives them, for every target
# made after this: a package for users is built as Debian builds its own
# (stack protector, FORTIFY_SOURCE, RELRO with BIND_NOW, format checks).
#
# DEB_BUILD_MAINT_OPTIONS is hardening=+all unless the caller sets it, as
# packages that want every hardening feature do. The optimisation level
# stays the build type's (-O3 for Release, what the benchmarks measure):
# dpkg-buildflags is told to leave out its -O2, the way a package's rules
# change the level.
find_program(CORVANTIS_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

set(corvantis_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
if(corvantis_maint_options STREQUAL "")
  set(corvantis_maint_options "hardening=+all")
endif()

function(corvantis_debian_flag variable out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${corvantis_maint_options}"
            "DEB_${variable}_MAINT_STRIP=-O2" ${CORVANTIS_DPKG_BUILDFLAGS} --get ${variable}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

corvantis_debian_flag(CPPFLAGS corvantis_cppflags)
corvantis_debian_flag(CXXFLAGS corvantis_cxxflags)
corvantis_debian_flag(LDFLAGS corvantis_ldflags)
add_compile_options(${corvantis_cppflags} ${corvantis_cxxflags})
add_link_options(${corvantis_ldflags})
message(STATUS "Debian build flags (${corvantis_maint_options}): "
               "${corvantis_cppflags} ${corvantis_cxxflags}; linking ${corvantis_ldflags}")
