# Tests of the drive side: drive table, DOS paths, free space, program
# search, the DOS services, and the programs dos, command and splice.

add_library(zarn_drives_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/drives_support.cpp)
target_link_libraries(zarn_drives_test_support PUBLIC zarn_host_drives GTest::gtest)
target_compile_definitions(zarn_drives_test_support PRIVATE
  ZARN_TEST_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")

# A DOS-side program for the end-to-end runs; it lands beside dos, so an
# "MZ" file named DOS_PROBE.EXE on a drive runs it.
add_executable(dos_probe ${CMAKE_CURRENT_LIST_DIR}/dos_probe.cpp)
target_link_libraries(dos_probe PRIVATE zarn_host_drives zarn_terminal)

function(zarn_drives_test name prefix)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE zarn_drives_test_support GTest::gtest_main)
  gtest_discover_tests(${name} TEST_PREFIX ${prefix}. DISCOVERY_TIMEOUT 60)
endfunction()

zarn_drives_test(drives_tests host.drives
  ${CMAKE_CURRENT_LIST_DIR}/drives_table_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drives_path_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drives_free_space_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drives_program_search_test.cpp)
zarn_drives_test(dos_tests host.dos
  ${CMAKE_CURRENT_LIST_DIR}/dos_services_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_launcher_test.cpp)
zarn_drives_test(command_tests host.command ${CMAKE_CURRENT_LIST_DIR}/command_test.cpp)
zarn_drives_test(splice_tests host.splice ${CMAKE_CURRENT_LIST_DIR}/splice_test.cpp)
# The program tests run the programs: build them first.
add_dependencies(dos_tests dos command splice dos_probe)
add_dependencies(command_tests command dos_probe)
add_dependencies(splice_tests splice)
