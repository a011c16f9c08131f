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
