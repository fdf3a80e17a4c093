# QUORVANE_STATIC_RELEASE: the program a release ships, linked wholly
# statically, so that it needs nothing of the machine it runs on but the
# kernel: not even the C library, whose versioned symbols would otherwise
# tie it to distributions as new as the one it was built on. The terminal
# library comes from its static archives (libncursesw.a, libtinfo.a)
# instead of the shared objects, which the velmarch library then carries
# to every program linked with it. The archives keep their compiled-in
# terminfo directories, so the program still reads the terminal
# descriptions of the machine it runs on.
#
# The C library's name lookups (getaddrinfo, for a tcp: line named by host)
# answer from /etc/hosts and DNS inside the program; a name service that
# /etc/nsswitch.conf adds as a loadable module is not consulted.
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
add_link_options(-static)
