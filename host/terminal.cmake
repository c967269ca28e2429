# The terminal side of the host: the text screen on a real terminal, keys,
# the two consoles (with and without a screen) and child programs.
add_library(zarn_terminal STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cp437_unicode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboard_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboard_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_restore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_title.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_child.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plain_console.cpp
)
target_include_directories(zarn_terminal PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zarn_terminal PUBLIC zarn_screen)
