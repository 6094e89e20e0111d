# `cpack -G DEB` in the build directory makes a Debian package of what
# `cmake --install` installs: the program, its manual page, its bash
# completion, its changelog and copyright, under /usr. The package's dependencies come from the
# libraries the program links, through dpkg-shlibdeps (dpkg-dev), which
# needs file(1) too; without them the list below stands in, and says what
# a Debian 12 or later machine names them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvek)
set(CPACK_PACKAGE_VENDOR "the torvek team")
set(CPACK_PACKAGE_CONTACT "the torvek team <torvek@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "salvage the data of a damaged disk or disk image into plain files")
# Lines of the description as the control file holds them: under 80
# characters, a blank line between paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "A full-screen, text-mode disk-salvage utility for Linux terminals. It reads a"
       "disk or disk image sector by sector, below its possibly damaged file system,"
       "and turns what it finds into plain data files TORVEK1.DAT, TORVEK2.DAT, ..."
       "that a text editor can load."
       ""
       "Its forms:"
       " torvek [LETTER=PATH]...         the full screen, drives A to G;"
       " torvek dump SOURCE DIRECTORY    the same read without it, for scripts;"
       " torvek rescue SOURCE IMAGE      a copy of a failing disk, good areas first;"
       " torvek mount SOURCE IMAGE DIR   that copy as a disk while the rescue runs;"
       " torvek files SOURCE             the files its file systems still know;"
       " torvek recover SOURCE DIRECTORY those files written out by their names."
       ""
       "The rescue keeps a map in GNU ddrescue's format and resumes from it; the"
       "other forms read a rescued image through its map.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(TORVEK_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TORVEK_FILE_PROGRAM file)
if(TORVEK_DPKG_SHLIBDEPS AND TORVEK_FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libncursesw6, libtinfo6, libblkid1, libtsk19, libfuse3-3")
endif()
include(CPack)
