# corvantis_add_test(<name> SOURCES ... [LIBRARIES ...] [GUI] [QTEST] [ENVIRONMENT ...])
#
# Registers one test executable the same way everywhere: a fixed locale so
# collation is repeatable, the offscreen Qt platform for GUI tests, and test
# binaries kept out of the program folder.
#   GUI    - the test needs a QApplication (sets QT_QPA_PLATFORM=offscreen)
#   QTEST  - a Qt Test executable (one ctest entry); otherwise GoogleTest with
#            gtest_main unless LIBRARIES brings its own main
include(GoogleTest)

function(corvantis_add_test name)
  cmake_parse_arguments(T "GUI;QTEST;OWN_MAIN" "" "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  target_link_libraries(${name} PRIVATE ${T_LIBRARIES} corvantis_warnings)
  target_compile_definitions(${name} PRIVATE
    CORVANTIS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    CORVANTIS_BIN_DIR="${CORVANTIS_BIN_DIR}")

  set(env LANG=en_US.UTF-8 LC_ALL= ${T_ENVIRONMENT})
  if(T_GUI)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()

  if(T_QTEST)
    target_link_libraries(${name} PRIVATE Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  else()
    if(T_OWN_MAIN)
      target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
    else()
      target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
      PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()
