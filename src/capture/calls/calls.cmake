# The call tables generated from the API model: token constants, the call catalogue and the message
# factory. Included by src/capture/CMakeLists.txt; sets capture_call_sources.
set(calls_out ${PROJECT_BINARY_DIR}/generated/capture/calls)
file(GLOB calls_model CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/apimodel/*.json)
file(GLOB calls_manual CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/schema/*/*_manual*.proto)
set(calls_folders)
set(capture_call_sources ${calls_out}/CallTable.cpp)
foreach(json ${calls_model})
  get_filename_component(folder ${json} NAME_WE)
  list(APPEND calls_folders ${folder})
  list(APPEND capture_call_sources ${calls_out}/Calls_${folder}.cpp)
endforeach()
vastel_generate(
  SCRIPT ${PROJECT_SOURCE_DIR}/tools/gen/gen_calls.py MODEL
  ARGS --model ${PROJECT_SOURCE_DIR}/apimodel --schema ${PROJECT_SOURCE_DIR}/src/schema --out ${calls_out}
       --folders ${calls_folders}
  INPUTS ${calls_manual}
  OUTPUTS ${capture_call_sources} ${calls_out}/CallTokens.h
  COMMENT "Generating the call tables from the API model")
list(APPEND capture_call_sources ${calls_out}/CallTokens.h)
