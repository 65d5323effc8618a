# Copies the sources to WORK_DIR, checks that the copy passes the floor check, then plants one
# include at a time that points up the floors (or a file of no floor) and checks that the floor
# check refuses it and names the file.
include(${CMAKE_CURRENT_LIST_DIR}/planted_copy.cmake)

# file planted into | the include line
set(plants
    "platform/fat/volume.cpp|#include \"platform/drives/drive.h\""
    "platform/fat/directory.h|#include \"platform/video.h\""
    "platform/video.cpp|#include \"platform/drives/drive.h\""
    "platform/frontend.h|#include \"platform/fat/volume.h\"|allowed"
    "platform/drives/host_drive.cpp|#include \"platform/dos.h\""
    "platform/drives/fat_image_drive.cpp|#include \"platform/terminal/terminal_title.h\""
    "platform/dos.cpp|#include \"settings/options.h\""
    "platform/terminal/terminal.cpp|#include \"screen/screen.h\""
    "platform/unicode.cpp|#include \"platform/fat/on_disk.h\""
    "copyrun/run_copy.cpp|#include \"platform/terminal/terminal.h\""
    "options_screen/help.cpp|#include \"platform/terminal/terminal_title.h\""
    "settings/options.cpp|#include \"screen/screen.h\""
    "frame/main.cpp|#include \"platform/terminal/terminal.h\"|allowed"
    "platform/stray.h|// a header of no floor|new")
foreach(plant ${plants})
  string(REPLACE "|" ";" parts "${plant}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(LENGTH parts count)
  set(kind "")
  if(count GREATER 2)
    list(GET parts 2 kind)
  endif()
  set(path ${WORK_DIR}/src/${file})
  if(kind STREQUAL "new")
    file(WRITE ${path} "${line}\n")
  else()
    file(READ ${path} original)
    file(WRITE ${path} "${line}\n${original}")
  endif()
  run_check(code output)
  if(kind STREQUAL "new")
    file(REMOVE ${path})
  else()
    file(WRITE ${path} "${original}")
  endif()
  if(kind STREQUAL "allowed")
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "${file}: ${line} points down, yet was refused:\n${output}")
    endif()
  elseif(code EQUAL 0)
    message(FATAL_ERROR "${file}: ${line} passed the floor check")
  elseif(NOT output MATCHES "${file}")
    message(FATAL_ERROR "${file}: refused without naming the file:\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
