# Helpers shared by every component, test, benchmark and tool target.

set(VASTEL_WARNINGS -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false maybe-uninitialized warnings inside the standard library (std::regex,
  # std::function) once sanitizers and optimisation meet; keep them visible but not fatal.
  list(APPEND VASTEL_WARNINGS -Wno-error=maybe-uninitialized)
endif()

# vastel_component(NAME [SOURCES ...] [USES comp ...] [LIBS lib ...])
# Declares the static library vastel_<NAME>; without sources it is an interface target.
function(vastel_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;USES;LIBS" ${ARGN})
  set(target vastel_${name})
  set(uses)
  foreach(u ${ARG_USES})
    list(APPEND uses vastel_${u})
  endforeach()
  # What each component says it uses, for the layering check (vastel_check_layering).
  string(JOIN "," declared ${ARG_USES})
  set_property(GLOBAL APPEND PROPERTY VASTEL_COMPONENT_USES "${name}=${declared}")
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${VASTEL_WARNINGS})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${uses} ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY VASTEL_COMPONENT_TARGETS ${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${uses} ${ARG_LIBS})
  endif()
endfunction()

# vastel_check_layering(): a test that every file of a component (and of its generated folder) includes
# only its own headers, the host contract and those of the components its USES list, that each listed
# component is really included, and that the host contract includes only itself. Call it once every
# component is declared.
function(vastel_check_layering)
  get_property(declared GLOBAL PROPERTY VASTEL_COMPONENT_USES)
  list(JOIN declared "\n" lines)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/layering/uses.txt CONTENT "${lines}\n" @ONLY)
  add_test(NAME layering
    COMMAND Python3::Interpreter -B ${PROJECT_SOURCE_DIR}/scripts/check-layering.py
            --uses ${PROJECT_BINARY_DIR}/layering/uses.txt --src ${PROJECT_SOURCE_DIR}/src
            --generated ${PROJECT_BINARY_DIR}/generated --contract ${PROJECT_SOURCE_DIR}/include/vastel)
  set_tests_properties(layering PROPERTIES LABELS layering)
endfunction()

# vastel_test(NAME COMPONENT comp SOURCES ... [LIBS ...])
# One GoogleTest executable, registered with CTest and labelled by its component.
function(vastel_test name)
  cmake_parse_arguments(ARG "" "COMPONENT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VASTEL_WARNINGS})
  # Helpers every test folder shares (scratch folders and the like).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE vastel_${ARG_COMPONENT} ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} PROPERTIES LABELS ${ARG_COMPONENT} DISCOVERY_TIMEOUT 120)
endfunction()

# vastel_golden_test(NAME EXPECTED file COMMAND program args... [WORKING_DIRECTORY dir] [PROPERTIES ...])
# A golden test: runs the command (generator expressions allowed) and compares its output, error text and
# exit status with the kept expected file (cmake/GoldenCompare.cmake); VASTEL_UPDATE_GOLDEN=1 rewrites it.
function(vastel_golden_test name)
  cmake_parse_arguments(ARG "" "EXPECTED;WORKING_DIRECTORY" "COMMAND;PROPERTIES" ${ARGN})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # The command goes through a generated script rather than -D arguments, so its words keep their form.
  # As in add_test, a program named by its target runs the target's file.
  list(POP_FRONT ARG_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  set(words)
  foreach(word ${program} ${ARG_COMMAND})
    string(APPEND words " [==[${word}]==]")
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/golden/${name}.cmake)
  file(GENERATE OUTPUT ${script} CONTENT "set(GOLDEN_NAME [==[${name}]==])
set(GOLDEN_COMMAND${words})
set(GOLDEN_DIR [==[${ARG_WORKING_DIRECTORY}]==])
set(GOLDEN_EXPECTED [==[${ARG_EXPECTED}]==])
set(GOLDEN_ACTUAL [==[${CMAKE_CURRENT_BINARY_DIR}/golden/${name}.actual]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/GoldenCompare.cmake]==])
")
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -P ${script})
  if(ARG_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()

# vastel_bench(NAME SOURCES ... LIBS ...)
function(vastel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VASTEL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# vastel_generate(SCRIPT tool.py [MODEL] ARGS ... INPUTS ... OUTPUTS ... [COMMENT text])
# Runs a Python generator whose inputs and outputs are declared, so a changed table, overlay or generator
# reruns it; the shared toolkit (tools/gen/apimodel.py, tools/gen/cppemit.py) is always an input, and with
# MODEL so are the model files and the overlays the loader merges (apimodel/*.json, apimodel/overlay/*.json).
# Generators replace an output only when its text changes, so an unchanged run recompiles nothing.
file(GLOB VASTEL_MODEL_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/apimodel/*.json
     ${PROJECT_SOURCE_DIR}/apimodel/overlay/*.json)
function(vastel_generate)
  cmake_parse_arguments(ARG "MODEL" "SCRIPT;COMMENT" "ARGS;INPUTS;OUTPUTS" ${ARGN})
  set(model_inputs)
  if(ARG_MODEL)
    set(model_inputs ${VASTEL_MODEL_FILES})
  endif()
  add_custom_command(
    OUTPUT ${ARG_OUTPUTS}
    COMMAND Python3::Interpreter -B ${ARG_SCRIPT} ${ARG_ARGS}
    DEPENDS ${ARG_SCRIPT} ${PROJECT_SOURCE_DIR}/tools/gen/apimodel.py ${PROJECT_SOURCE_DIR}/tools/gen/cppemit.py
            ${model_inputs} ${ARG_INPUTS}
    COMMENT "${ARG_COMMENT}"
    VERBATIM)
endfunction()
