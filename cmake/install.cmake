# cmake --install: the program on the path, its manual page and guides, and a
# door directory with the artwork and a sample configuration. A BBS runs the
# door in a copy of that directory (or in it, when it is writable): the door
# keeps QORVAN.DAT and VLMRCH.ERR there.
#
#   cmake --install build --prefix /usr/local
#     bin/quorvane, share/man/man1/quorvane.1, share/doc/quorvane/ (and
#     its examples/trial-listener, examples/door-session),
#     share/quorvane/ (QORVAN1.ANS..., quorvane.cfg.sample, and
#     install-xtrn.ini with quorvane.cfg.synchronet for Synchronet)
#
# man finds the page of a prefix whose bin/ is on PATH (man-db looks in
# ../share/man beside each PATH directory); otherwise MANPATH or man -M.
#
# -DQUORVANE_INSTALL_DOORDIR=. -DCMAKE_INSTALL_BINDIR=. makes the prefix
# itself the door directory with the program in it.

include(GNUInstallDirs)

set(QUORVANE_INSTALL_DOORDIR "${CMAKE_INSTALL_DATADIR}/quorvane"
    CACHE STRING "The door directory, relative to the install prefix")

install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Whatever the artwork folder holds when the install runs.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/art/
        DESTINATION ${QUORVANE_INSTALL_DOORDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/quorvane.cfg.sample
        DESTINATION ${QUORVANE_INSTALL_DOORDIR})
# Synchronet's installer file, and the configuration it makes quorvane.cfg.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/install-xtrn.ini
              ${CMAKE_SOURCE_DIR}/packaging/quorvane.cfg.synchronet
        DESTINATION ${QUORVANE_INSTALL_DOORDIR})

install(FILES ${CMAKE_SOURCE_DIR}/docs/quorvane.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.md")
# The trial listener and the session wrapper it shares with sshd's forced
# command (trial.md, ssh.md); the listener finds the wrapper beside itself.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/trial-listener
                 ${CMAKE_SOURCE_DIR}/scripts/door-session
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
