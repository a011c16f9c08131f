# Helpers shared by every component, test, benchmark and tool target.

set(VASTEL_WARNINGS -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false maybe-uninitialized warnings inside the standard library (std::regex,
  # std::function) once sanitizers and optimisation meet; keep them visible but not fatal.
  list(APPEND VASTEL_WARNINGS -Wno-error=maybe-uninitialized)
endif()

# Every test has a time limit, generous for sanitizers on a busy machine: a hanging test fails instead of
# stalling the job (the test presets give the same default to any test that sets none).
set(VASTEL_TEST_TIMEOUT 300)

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

# vastel_layering_folders(dir out): lines "folder<TAB>linked folders<TAB>include folders" for dir and each
# folder below it that declares targets: the source folders of the project targets they link directly and
# the folders their includes are looked up in (their own and those their links publish).
function(vastel_layering_folders dir out)
  set(lines ${${out}})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(links)
  set(includes)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(own ${t} INCLUDE_DIRECTORIES)
      if(own)
        list(APPEND includes ${own})
      endif()
    endif()
    get_target_property(linked ${t} LINK_LIBRARIES)
    if(NOT linked)
      continue()
    endif()
    foreach(l ${linked})
      if(TARGET ${l})
        get_target_property(imported ${l} IMPORTED)
        if(imported)
          continue()
        endif()
        get_target_property(where ${l} SOURCE_DIR)
        file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${where})
        list(APPEND links ${where})
        get_target_property(published ${l} INTERFACE_INCLUDE_DIRECTORIES)
        if(published)
          list(APPEND includes ${published})
        endif()
      endif()
    endforeach()
  endforeach()
  if(targets)
    list(FILTER includes EXCLUDE REGEX "\\$<")
    list(REMOVE_DUPLICATES links)
    list(REMOVE_DUPLICATES includes)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    string(JOIN "," links_text ${links})
    string(JOIN "," includes_text ${includes})
    list(APPEND lines "${folder}\t${links_text}\t${includes_text}")
  endif()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    vastel_layering_folders(${sub} lines)
  endforeach()
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

# vastel_check_layering(): a test that every file of a component (and of its generated folder) includes
# only its own headers, the host contract and those of the components its USES list, that each listed
# component is really included, and that the host contract includes only itself; and that the tools, the
# library and the tests include only what the targets of their folder link (a component with what it uses;
# tests also the shared test helpers and the helpers of those components' tests). Call it once every
# component, tool and test is declared.
function(vastel_check_layering)
  get_property(declared GLOBAL PROPERTY VASTEL_COMPONENT_USES)
  list(JOIN declared "\n" lines)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/layering/uses.txt CONTENT "${lines}\n" @ONLY)
  set(folders)
  foreach(top tools src/library tests)
    vastel_layering_folders(${PROJECT_SOURCE_DIR}/${top} folders)
  endforeach()
  list(JOIN folders "\n" lines)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/layering/folders.txt CONTENT "${lines}\n" @ONLY)
  add_test(NAME layering
    COMMAND Python3::Interpreter -B ${PROJECT_SOURCE_DIR}/scripts/check-layering.py
            --uses ${PROJECT_BINARY_DIR}/layering/uses.txt --src ${PROJECT_SOURCE_DIR}/src
            --generated ${PROJECT_BINARY_DIR}/generated --contract ${PROJECT_SOURCE_DIR}/include/vastel
            --folders ${PROJECT_BINARY_DIR}/layering/folders.txt --root ${PROJECT_SOURCE_DIR})
  set_tests_properties(layering PROPERTIES LABELS layering TIMEOUT ${VASTEL_TEST_TIMEOUT})
endfunction()

# vastel_tests_selected(LABEL out): TRUE when the tests of that CTest label are built (VASTEL_TEST_LABELS empty
# or naming it).
function(vastel_tests_selected label out)
  if(NOT VASTEL_TEST_LABELS OR label IN_LIST VASTEL_TEST_LABELS)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# vastel_discover_tests(TARGET [PROPERTIES ...])
# Registers each GoogleTest case of an executable with CTest under its gtest name alone. CMake's "pretty
# values" would put the printed parameter into the name: a named case keeps its whole listing comment, so a
# parameter without a printer puts its object's bytes, different in every build, into the name.
function(vastel_discover_tests target)
  gtest_discover_tests(${target} NO_PRETTY_VALUES ${ARGN})
endfunction()

# vastel_test(NAME COMPONENT comp SOURCES ... [LIBS ...])
# One GoogleTest executable, registered with CTest and labelled by its component.
function(vastel_test name)
  cmake_parse_arguments(ARG "" "COMPONENT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VASTEL_WARNINGS})
  # Helpers every test folder shares (scratch folders and the like).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE vastel_${ARG_COMPONENT} ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  vastel_discover_tests(${name} PROPERTIES LABELS ${ARG_COMPONENT} TIMEOUT ${VASTEL_TEST_TIMEOUT} DISCOVERY_TIMEOUT 120)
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
  set_tests_properties(${name} PROPERTIES TIMEOUT ${VASTEL_TEST_TIMEOUT} ${ARG_PROPERTIES})
endfunction()

# vastel_bench(NAME SOURCES ... LIBS ...)
# A Google Benchmark program. With the tests it is also a test (label bench) that runs every benchmark for
# one short iteration, so a benchmark that no longer builds or runs fails the test job; figures come from
# the default preset only.
function(vastel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VASTEL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  if(VASTEL_BUILD_TESTS)
    add_test(NAME bench.${name} COMMAND ${name} --benchmark_min_time=0 --benchmark_repetitions=1)
    # One iteration of a whole frame under the sanitizers takes minutes on a busy machine.
    set_tests_properties(bench.${name} PROPERTIES LABELS bench TIMEOUT 900)
  endif()
endfunction()

# vastel_ccache_trusts_pch(TARGET): ccache caches precompiled headers and their users only when told the
# header's macros and time stamps may be trusted.
function(vastel_ccache_trusts_pch target)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}")
  endif()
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
