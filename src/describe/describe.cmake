# The describers and value-text formatters generated from the describer model (apimodel/describe/) and
# the enumerator-name list. Included by src/describe/CMakeLists.txt; sets describe_generated_sources.
set(describe_out ${PROJECT_BINARY_DIR}/generated/describe)
file(GLOB describe_model CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/apimodel/describe/*.json)
file(GLOB describe_manual CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/schema/*/*_manual*.proto)
# Every API model folder gets a source, described or not, so adding rows never changes the file list.
set(describe_folders)
set(describe_generated_sources ${describe_out}/DescribeDispatch.cpp)
file(GLOB describe_api_model CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/apimodel/*.json)
foreach(json ${describe_api_model})
  get_filename_component(folder ${json} NAME_WE)
  list(APPEND describe_folders ${folder})
  list(APPEND describe_generated_sources ${describe_out}/Describe_${folder}.cpp)
endforeach()
# The slowest folders to compile are written into several sources, by interface, as the format rows are.
set(describe_split d3d12=4 d3d11=3)
foreach(split ${describe_split})
  string(REPLACE "=" ";" split ${split})
  list(GET split 0 folder)
  list(GET split 1 parts)
  foreach(k RANGE 1 ${parts})
    list(APPEND describe_generated_sources ${describe_out}/Describe_${folder}_part${k}.cpp)
  endforeach()
endforeach()
vastel_generate(
  SCRIPT ${PROJECT_SOURCE_DIR}/tools/gen/describe/gen_describe.py MODEL
  ARGS --model ${PROJECT_SOURCE_DIR}/apimodel --schema ${PROJECT_SOURCE_DIR}/src/schema --out ${describe_out}
       --folders ${describe_folders} --split ${describe_split}
  INPUTS ${describe_model} ${describe_manual} ${PROJECT_SOURCE_DIR}/tools/gen/gen_calls.py
  OUTPUTS ${describe_generated_sources} ${describe_out}/StructureDescribers.h ${describe_out}/DescribeModel.h
  COMMENT "Generating the describers")
vastel_generate(
  SCRIPT ${PROJECT_SOURCE_DIR}/tools/gen/describe/gen_value_text.py MODEL
  ARGS --model ${PROJECT_SOURCE_DIR}/apimodel --out ${describe_out}
  INPUTS ${PROJECT_SOURCE_DIR}/tools/gen/names/enum_tables.py
  OUTPUTS ${describe_out}/ValueText.cpp ${describe_out}/ValueText.h
  COMMENT "Generating the value text")
list(APPEND describe_generated_sources ${describe_out}/StructureDescribers.h ${describe_out}/DescribeModel.h
     ${describe_out}/ValueText.cpp ${describe_out}/ValueText.h)
