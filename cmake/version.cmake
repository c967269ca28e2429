# The version every host tool prints for --version: the one in project(),
# through one generated header beside the access token's.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${ZARN_GENERATED_DIR}/config/version.h @ONLY)
