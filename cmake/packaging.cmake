# What `cmake --install` installs, and the Debian package `cpack -G DEB`
# makes of it.
install(TARGETS dos mkdisks lzari_pack make_demo_game RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS expando command splice RUNTIME DESTINATION ${ZARN_INSTALL_PROGRAMS_DIR})
# The installer target is "installer" (see programs/); installed as a
# target, so that --strip and the package strip it like the others, and
# then given its name.
install(TARGETS installer RUNTIME DESTINATION ${ZARN_INSTALL_PROGRAMS_DIR})
install(CODE "
  set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZARN_INSTALL_PROGRAMS_DIR}\")
  file(RENAME \"\${dir}/installer\" \"\${dir}/install\")
")
# The disk programs are installed where tools/disks makes them.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The Zarn installer developers")
set(CPACK_PACKAGE_CONTACT "The Zarn installer developers <zarn@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Installer for the DOS game Zarn, with a DOS host for the terminal")
set(CPACK_PACKAGE_DESCRIPTION "dos mounts host directories as DOS drives and runs the Zarn installer \
on them as a colour text screen in the terminal; mkdisks builds the four install disks from the game's files.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The C runtime and terminfo for the screen; the C++ runtime and libgcc too
# when the programs link them as shared libraries.
if(ZARN_STATIC_RUNTIME AND NOT ZARN_SANITIZE AND NOT ZARN_FUZZ)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libtinfo6")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libtinfo6")
endif()
include(CPack)
