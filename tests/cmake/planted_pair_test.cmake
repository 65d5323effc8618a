# Copies the sources to WORK_DIR, checks that the copy passes the mutual-include check, then
# plants includes that make two files of one folder include each other's headers (or one that
# points one way only) and checks that the check refuses each pair and names both of its files.
include(${CMAKE_CURRENT_LIST_DIR}/planted_copy.cmake)

# refused or allowed | file planted into | the include line | the file the pair closes with and,
# when that file is planted too (a new one), its include line
set(plants
    "refused|packing/series_plan.cpp|#include \"packing/planner.h\"|packing/planner.cpp"
    "refused|copyrun/destination_check.cpp|#include \"copyrun/move_files.h\"|copyrun/move_files.cpp"
    "refused|screen/screen.h|#include \"screen/message_rows.h\"|screen/message_rows.cpp"
    "refused|catalogue/pair_a.h|#include \"catalogue/pair_b.h\"|\
catalogue/pair_b.cpp|#include \"catalogue/pair_a.h\""
    "allowed|packing/planner.cpp|#include \"packing/sum_rows.h\"")

# Puts `line` at the top of `file` (a new file when there is none) and restores it afterwards.
function(plant file line)
  set(path ${WORK_DIR}/src/${file})
  if(EXISTS ${path})
    file(READ ${path} original)
    file(WRITE ${path} "${line}\n${original}")
  else()
    file(WRITE ${path} "${line}\n")
  endif()
endfunction()
function(unplant file line)
  set(path ${WORK_DIR}/src/${file})
  file(READ ${path} planted)
  string(LENGTH "${line}\n" length)
  string(SUBSTRING "${planted}" ${length} -1 original)
  if(original STREQUAL "")
    file(REMOVE ${path})
  else()
    file(WRITE ${path} "${original}")
  endif()
endfunction()

foreach(entry ${plants})
  string(REPLACE "|" ";" parts "${entry}")
  list(LENGTH parts count)
  list(GET parts 0 kind)
  list(GET parts 1 file)
  list(GET parts 2 line)
  plant(${file} "${line}")
  set(partner "")
  set(partnerLine "")
  if(count GREATER 3)
    list(GET parts 3 partner)
  endif()
  if(count GREATER 4)
    list(GET parts 4 partnerLine)
    plant(${partner} "${partnerLine}")
  endif()
  run_check(code output)
  unplant(${file} "${line}")
  if(partnerLine)
    unplant(${partner} "${partnerLine}")
  endif()
  if(kind STREQUAL "allowed")
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "${file}: ${line} points one way, yet was refused:\n${output}")
    endif()
  elseif(code EQUAL 0)
    message(FATAL_ERROR "${file}: ${line} passed the mutual-include check")
  elseif(NOT output MATCHES "${file}" OR NOT output MATCHES "${partner}")
    message(FATAL_ERROR "${file}: refused without naming ${file} and ${partner}:\n${output}")
  endif()
endforeach()
run_check(code output)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the copy does not pass once the plants are gone:\n${output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
