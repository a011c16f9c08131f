# Runs one golden test's command and compares what it printed with the kept expected file (cmake -P,
# from the script vastel_golden_test writes). The compared text is the standard output, then the
# standard error and a non-zero exit status, each under its own heading when present.
# VASTEL_UPDATE_GOLDEN=1 in the environment rewrites the expected file instead.
execute_process(COMMAND ${GOLDEN_COMMAND} WORKING_DIRECTORY ${GOLDEN_DIR}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
# Sections start on a line of their own; the texts are kept as they are (semicolons included).
function(golden_append section)
  if(NOT actual STREQUAL "" AND NOT actual MATCHES "\n$")
    string(APPEND actual "\n")
  endif()
  set(actual "${actual}${section}" PARENT_SCOPE)
endfunction()
set(actual "${out}")
if(NOT err STREQUAL "")
  golden_append("--- standard error\n${err}")
endif()
if(NOT rc STREQUAL "0")
  golden_append("--- exit status ${rc}\n")
endif()

if("$ENV{VASTEL_UPDATE_GOLDEN}")
  file(WRITE ${GOLDEN_EXPECTED} "${actual}")
  message(STATUS "rewrote ${GOLDEN_EXPECTED}")
  return()
endif()
if(NOT EXISTS ${GOLDEN_EXPECTED})
  file(WRITE ${GOLDEN_ACTUAL} "${actual}")
  message(FATAL_ERROR "no expected file ${GOLDEN_EXPECTED}; the output is in ${GOLDEN_ACTUAL}. "
                      "VASTEL_UPDATE_GOLDEN=1 ctest -R '^${GOLDEN_NAME}$' writes it.")
endif()
file(READ ${GOLDEN_EXPECTED} expected)
if(actual STREQUAL expected)
  file(REMOVE ${GOLDEN_ACTUAL})
  return()
endif()
file(WRITE ${GOLDEN_ACTUAL} "${actual}")
find_program(GOLDEN_DIFF diff)
if(GOLDEN_DIFF)
  execute_process(COMMAND ${GOLDEN_DIFF} -u ${GOLDEN_EXPECTED} ${GOLDEN_ACTUAL} OUTPUT_VARIABLE difference)
  # Enough to see the fault; the whole output is in the actual file.
  string(SUBSTRING "${difference}" 0 6000 difference)
  message("${difference}")
endif()
message(FATAL_ERROR "the output differs from ${GOLDEN_EXPECTED}; it is in ${GOLDEN_ACTUAL}. If the change is "
                    "intended, VASTEL_UPDATE_GOLDEN=1 ctest -R '^${GOLDEN_NAME}$' rewrites the expected file.")
