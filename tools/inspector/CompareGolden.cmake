# Runs the inspector on one capture and compares its output with the kept golden file.
# VASTEL_UPDATE_GOLDEN=1 in the environment rewrites the golden file instead (after describers change trees).
execute_process(COMMAND ${INSPECT} ${ARGS} ${CAPTURE_NAME} WORKING_DIRECTORY ${CAPTURE_DIR}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vastel-inspect ${ARGS} ${CAPTURE_NAME} exited with ${rc}")
endif()
if("$ENV{VASTEL_UPDATE_GOLDEN}")
  file(WRITE ${GOLDEN} "${out}")
  return()
endif()
file(READ ${GOLDEN} expected)
if(NOT out STREQUAL expected)
  file(WRITE ${GOLDEN_ACTUAL} "${out}")
  message(FATAL_ERROR "output differs from ${GOLDEN}; see ${GOLDEN_ACTUAL} (VASTEL_UPDATE_GOLDEN=1 rewrites it)")
endif()
