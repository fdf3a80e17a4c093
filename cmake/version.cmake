# The door's version is written twice: the game's kDoorVersion (" 1.00",
# what --version and the drop files show) and the project's VERSION here.
# scripts/release names its archives from the project's; a configure that
# finds the two apart stops here rather than ship a mislabelled release.
file(STRINGS ${CMAKE_SOURCE_DIR}/game/game.cc quorvane_door_version_line
     REGEX "^const char kDoorVersion\\[\\] = \"")
string(REGEX MATCH "= \" ([^\"]*)\"" quorvane_door_version_text
       "${quorvane_door_version_line}")
set(quorvane_door_version "${CMAKE_MATCH_1}")
if(NOT quorvane_door_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR
    "game/game.cc's kDoorVersion is \"${quorvane_door_version}\" but "
    "CMakeLists.txt's project VERSION is \"${PROJECT_VERSION}\": "
    "make them the same")
endif()
