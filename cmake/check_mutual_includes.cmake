# Fails when two files of one folder include each other's headers: a file is a .h and its .cpp
# together, so planner.cpp including series_plan.h while series_plan.cpp includes planner.h is
# such a pair. Within a floor the files stand one above the other as the floors do.
# -DSOURCE_DIR=<src>.
cmake_policy(VERSION 3.20)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# For each file (a path under src/ without its extension): the files of its folder whose headers
# it includes, in includes_of_<file>, and the line that does, in line_of_<file>-<target>.
set(places "")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file ${files})
  string(REGEX REPLACE "\\.(h|cpp)$" "" place "${file}")
  get_filename_component(folder "${place}" DIRECTORY)
  list(APPEND places "${place}")
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include \"[a-z_/]+\\.h\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([a-z_/]+)\\.h\".*" "\\1" target "${line}")
    get_filename_component(targetFolder "${target}" DIRECTORY)
    if(targetFolder STREQUAL folder AND NOT target STREQUAL place)
      list(APPEND includes_of_${place} "${target}")
      set("line_of_${place}-${target}" "${file}: ${line}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES places)

set(violations "")
foreach(place ${places})
  foreach(target ${includes_of_${place}})
    if(NOT place STRLESS target OR NOT place IN_LIST includes_of_${target})
      continue()
    endif()
    string(APPEND violations "  ${line_of_${place}-${target}}\n"
                             "  ${line_of_${target}-${place}}\n")
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "Files of one folder that include each other's headers:\n${violations}")
endif()
