# What `cmake --install` installs, and the Debian package `cpack -G DEB`
# makes of it.
install(TARGETS dos zarn-setup mkdisks lzari_pack make_demo_game RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS expando command splice RUNTIME DESTINATION ${ZARN_INSTALL_PROGRAMS_DIR})
# The installer target is "installer" (see programs/); installed as a
# target, so that --strip and the package strip it like the others, and
# then given its name.
install(TARGETS installer RUNTIME DESTINATION ${ZARN_INSTALL_PROGRAMS_DIR})
install(CODE "
  set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZARN_INSTALL_PROGRAMS_DIR}\")
  file(RENAME \"\${dir}/installer\" \"\${dir}/install\")
")
# The man pages are installed where man/ makes them.

# The package's own documents: its copyright and its changelog, compressed
# as Debian keeps it (changelog.gz: the package is its own upstream, a
# native package).
set(ZARN_PACKAGE_CONTACT "The Zarn installer developers <zarn@zarn.invalid>" CACHE STRING
    "The package's maintainer, as \"Name <address>\"")
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/changelog.in ${CMAKE_BINARY_DIR}/deb/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/deb/changelog.gz
  COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/deb/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/deb/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/deb/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/deb/copyright ${CMAKE_BINARY_DIR}/deb/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The Zarn installer developers")
set(CPACK_PACKAGE_CONTACT ${ZARN_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installer for the DOS game Zarn, with a DOS host for the terminal")
# The long description, after the summary: Debian's lines stay under 80
# columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "dos mounts host directories, FAT12/FAT16 floppy images and
archives (zip, 7z, tar...) as DOS drives, with disk changers, and runs the
Zarn installer on them as an 80x25 colour text screen in the terminal.
zarn-setup is the install in one command, from an archive or a folder of
the disks into a directory. mkdisks builds the four install disks (as
directories or as 1.44 MB floppy images) from the game's files, lzari_pack
packs one file as the installer's expander reads it, and make_demo_game
writes a made-up game to try it all with.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A DOS host over foreign file systems: Debian's section for emulators.
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies, with their versions, from what the programs link
# (dpkg-shlibdeps), and libarchive, which they load when they first read an
# archive (platform/dos/archive_library.cpp) and so do not link:
# dpkg-shlibdeps cannot see it. Its version is the oldest that has every
# function that unit resolves (archive_read_support_format_rar5 came in
# 3.4.0, as the package's symbols file says).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13 (>= 3.4.0)")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
