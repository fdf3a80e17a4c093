# QUORVANE_STATIC_RELEASE: the program a release ships, needing nothing but
# the C library of the machine it runs on. The C++ runtime and libgcc are
# linked in, and the terminal library comes from its static archives
# (libncursesw.a, libtinfo.a) instead of the shared objects, which the
# velmarch library then carries to every program linked with it. The
# archives keep their compiled-in terminfo directories, so the program
# still reads the terminal descriptions of the machine it runs on.
#
# Included after find_package(Curses); replaces CURSES_LIBRARIES.

find_library(QUORVANE_NCURSESW_ARCHIVE NAMES libncursesw.a)
find_library(QUORVANE_TINFO_ARCHIVE NAMES libtinfo.a)
if(NOT QUORVANE_NCURSESW_ARCHIVE)
  message(FATAL_ERROR
    "QUORVANE_STATIC_RELEASE needs libncursesw.a (Debian: libncurses-dev)")
endif()
set(CURSES_LIBRARIES ${QUORVANE_NCURSESW_ARCHIVE})
# Older ncurses builds keep the terminfo reader inside libncursesw.a.
if(QUORVANE_TINFO_ARCHIVE)
  list(APPEND CURSES_LIBRARIES ${QUORVANE_TINFO_ARCHIVE})
endif()
add_link_options(-static-libstdc++ -static-libgcc)
# The relocations resolved at start-up and then made read-only.
add_link_options(-Wl,-z,relro,-z,now)
