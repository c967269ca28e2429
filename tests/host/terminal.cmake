# Tests of the terminal side of the host: key decoding, the screen's diff
# and flush, the consoles and child programs, and the screen in a real
# terminal emulator (tmux).
set(TERM_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

# Helper programs the tests start.
add_executable(term_child ${TERM_TEST_DIR}/term_child.cpp)
add_executable(term_demo ${TERM_TEST_DIR}/term_demo.cpp)
target_link_libraries(term_demo PRIVATE zarn_terminal)

add_executable(host_keyboard_tests
  ${TERM_TEST_DIR}/keyboard_decoder_test.cpp
  ${TERM_TEST_DIR}/keyboard_reader_test.cpp
)
target_link_libraries(host_keyboard_tests PRIVATE zarn_terminal GTest::gtest_main)
gtest_discover_tests(host_keyboard_tests TEST_PREFIX "host.keyboard." DISCOVERY_TIMEOUT 60)

add_executable(host_term_tests
  ${TERM_TEST_DIR}/term_screen_test.cpp
  ${TERM_TEST_DIR}/term_console_test.cpp
)
target_link_libraries(host_term_tests PRIVATE zarn_terminal GTest::gtest_main)
target_compile_definitions(host_term_tests PRIVATE
  TERM_CHILD_PATH="$<TARGET_FILE:term_child>"
  TERM_DEMO_PATH="$<TARGET_FILE:term_demo>")
add_dependencies(host_term_tests term_child term_demo)
gtest_discover_tests(host_term_tests TEST_PREFIX "host.term." DISCOVERY_TIMEOUT 60)

add_executable(host_term_tmux_tests ${TERM_TEST_DIR}/term_tmux_test.cpp)
target_link_libraries(host_term_tmux_tests PRIVATE zarn_test_support GTest::gtest_main)
target_compile_definitions(host_term_tmux_tests PRIVATE
  TERM_CHILD_PATH="$<TARGET_FILE:term_child>"
  TERM_DEMO_PATH="$<TARGET_FILE:term_demo>")
add_dependencies(host_term_tmux_tests term_child term_demo)
gtest_discover_tests(host_term_tmux_tests TEST_PREFIX "host.term.tmux." DISCOVERY_TIMEOUT 60)
