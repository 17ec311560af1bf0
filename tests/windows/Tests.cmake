# The Windows build's tests, run under Wine (the emulator of the toolchain file): the portable
# tests of the core, the register, the exports, the protocol and the command-line tool, and
# Windows' own. Each test program is one ctest test: a Wine start costs a second.
# `ctest --preset windows` under xvfb-run; the prefix of TINTORAL_WINE_PREFIX is made anew
# first (the fixture wine_prefix).
set(WINE_RUN ${CMAKE_SOURCE_DIR}/tools/windows/wine-run.sh)
add_test(NAME wine_prefix_fresh COMMAND ${WINE_RUN} ${TINTORAL_WINDOWS_DEPS} --fresh)
set_tests_properties(wine_prefix_fresh PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)

function(tintoral_wine_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 300)
endfunction()

add_executable(core_tests ${CORE_TEST_SOURCES})
target_link_libraries(core_tests PRIVATE test_support tintoral_placement tintoral_validity GTest::gtest_main)
tintoral_wine_test(core_tests core_tests)

# The register on SQLite, its exports and its command-line commands, and Windows' own tests.
add_executable(register_tests
  export_test.cpp
  cli_register_test.cpp
  windows/windows_test.cpp)
target_link_libraries(register_tests PRIVATE test_support GTest::gtest_main)
tintoral_wine_test(register_tests register_tests)

# tintoral-cli.exe prints the same bytes as tintoral-cli of the Linux build (TINTORAL_LINUX_BUILD,
# by default build/ beside this one): the catalogue's keys and texts, whole reports as saved,
# as text and as JSON, a protocol whose PDF text pdftotext reads in Russian, the export.
set(TINTORAL_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build the Windows one is compared with")
add_test(NAME same_bytes_as_linux
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/same_bytes.sh ${TINTORAL_LINUX_BUILD}/tintoral-cli
                 ${WINE_RUN} ${TINTORAL_WINDOWS_DEPS} $<TARGET_FILE:tintoral-cli>)
set_tests_properties(same_bytes_as_linux PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 300 SKIP_RETURN_CODE 77)

# The installer: made by the target `installer`, installed silently, started, removed.
# Alone, since it starts the desktop program (TINTORAL_SCREENSHOTS: keep its screenshot there).
add_test(NAME installer
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer_test.sh ${WINE_RUN} ${TINTORAL_WINDOWS_DEPS}
                 ${CMAKE_BINARY_DIR}/tintoral-${TINTORAL_RELEASE}-setup.exe)
set_tests_properties(installer PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 300 RUN_SERIAL ON SKIP_RETURN_CODE 77)
