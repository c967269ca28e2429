# Where `cmake --install` puts the programs. The user's tools go in bin/;
# the DOS-side programs (install, expando, command, splice) go in
# libexec/zarn/, so that no installed name shadows coreutils' `install` or
# the shell's `command`; the man pages go in the man directory.
#
# dos finds the DOS-side programs from its own directory by the
# relative path from bindir to that directory (ZARN_PROGRAMS_FROM_BINDIR,
# "../libexec/zarn" by default), so a prefix moved elsewhere still works. In
# the build tree that directory does not exist and the programs lie beside
# them in bin/.
include(GNUInstallDirs)
set(ZARN_INSTALL_PROGRAMS_DIR ${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_NAME})
file(RELATIVE_PATH ZARN_PROGRAMS_FROM_BINDIR
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/${PROJECT_NAME})
