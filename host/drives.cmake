# The drive side of the host platform: the drive table, DOS paths, the DOS
# services over host directories, and the programs dos, command and splice.

add_library(zarn_host_drives STATIC
  ${CMAKE_CURRENT_LIST_DIR}/drive_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/free_space.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_dos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copy_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_interpreter.cpp)
target_include_directories(zarn_host_drives PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zarn_host_drives PUBLIC zarn_system)

add_executable(dos ${CMAKE_CURRENT_LIST_DIR}/dos_main.cpp)
target_link_libraries(dos PRIVATE zarn_host_drives zarn_terminal)

add_executable(command ${CMAKE_CURRENT_LIST_DIR}/command_main.cpp)
target_link_libraries(command PRIVATE zarn_host_drives zarn_terminal)

add_executable(splice ${CMAKE_CURRENT_LIST_DIR}/splice_main.cpp)
target_link_libraries(splice PRIVATE zarn_host_drives)
