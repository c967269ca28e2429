# The token that `install` hands to `expando` and that `expando` insists on.
# One cache variable feeds both programs through one generated header.
set(ACCESS_TOKEN "MARSHLAMP1994" CACHE STRING
    "Token passed from install to expando: nine letters, then four digits")
if(NOT ACCESS_TOKEN MATCHES "^[A-Za-z][A-Za-z][A-Za-z][A-Za-z][A-Za-z][A-Za-z][A-Za-z][A-Za-z][A-Za-z][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR
    "ACCESS_TOKEN must be nine letters followed by four digits (13 characters), got '${ACCESS_TOKEN}'")
endif()
set(ZARN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/access_token.h.in
               ${ZARN_GENERATED_DIR}/config/access_token.h @ONLY)
add_library(zarn_config INTERFACE)
target_include_directories(zarn_config INTERFACE ${ZARN_GENERATED_DIR})
