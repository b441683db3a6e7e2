# Runs the byte path's trainer under Wine and files what it counted where the profiled build
# looks for it (cmake -P; see byte_path_profile.cmake). Each unit's counts are named after its
# object file, so the counting objects' names become the profiled objects' names.
string(REPLACE "|" ";" STREAMS "${STREAMS}")
file(REMOVE_RECURSE ${COUNTS})
file(MAKE_DIRECTORY ${COUNTS})
execute_process(COMMAND ${WINE_RUN} ${TRAINER} ${STREAMS}
  WORKING_DIRECTORY ${BINARY_DIR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The byte path's trainer failed under Wine (${result})")
endif()

# The counts are named by the object's absolute path, '/' written '#'.
string(REPLACE "/" "#" counting_name "${BINARY_DIR}/${COUNTING_OBJECTS}")
string(REPLACE "/" "#" profiled_name "${BINARY_DIR}/${PROFILED_OBJECTS}")
file(GLOB counts RELATIVE ${COUNTS} ${COUNTS}/*.gcda)
set(filed 0)
file(REMOVE_RECURSE ${DATA})
file(MAKE_DIRECTORY ${DATA})
foreach(name ${counts})
  string(FIND "${name}" "${counting_name}" at)
  if(NOT at EQUAL 0)
    continue()
  endif()
  string(REPLACE "${counting_name}" "${profiled_name}" renamed "${name}")
  file(COPY_FILE ${COUNTS}/${name} ${DATA}/${renamed})
  math(EXPR filed "${filed} + 1")
endforeach()
if(filed EQUAL 0)
  message(FATAL_ERROR "The byte path's trainer ran but left no counts in ${COUNTS}")
endif()
message(STATUS "The byte path's profile: ${filed} units")
file(TOUCH ${STAMP})
