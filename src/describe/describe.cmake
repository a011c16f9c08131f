# The describers and value-text formatters generated from the describer model (apimodel/describe/) and
# the enumerator-name list. Included by src/describe/CMakeLists.txt; sets describe_generated_sources.
set(describe_out ${PROJECT_BINARY_DIR}/generated/describe)
file(GLOB describe_model CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/apimodel/*.json ${PROJECT_SOURCE_DIR}/apimodel/describe/*.json
     ${PROJECT_SOURCE_DIR}/apimodel/overlay/*.json)
file(GLOB describe_manual CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/schema/*/*_manual*.proto)
# Every API model folder gets a source, described or not, so adding rows never changes the file list.
set(describe_folders)
set(describe_generated_sources ${describe_out}/DescribeDispatch.cpp ${describe_out}/ValueText.cpp)
file(GLOB describe_api_model CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/apimodel/*.json)
foreach(json ${describe_api_model})
  get_filename_component(folder ${json} NAME_WE)
  list(APPEND describe_folders ${folder})
  list(APPEND describe_generated_sources ${describe_out}/Describe_${folder}.cpp)
endforeach()
add_custom_command(
  OUTPUT ${describe_generated_sources} ${describe_out}/StructureDescribers.h ${describe_out}/DescribeModel.h
  COMMAND Python3::Interpreter -B ${PROJECT_SOURCE_DIR}/tools/gen/describe/gen_describe.py
          --model ${PROJECT_SOURCE_DIR}/apimodel --schema ${PROJECT_SOURCE_DIR}/src/schema --out ${describe_out}
          --folders ${describe_folders}
  COMMAND Python3::Interpreter -B ${PROJECT_SOURCE_DIR}/tools/gen/describe/gen_value_text.py
          --model ${PROJECT_SOURCE_DIR}/apimodel --out ${describe_out}
  DEPENDS ${describe_model} ${describe_manual} ${PROJECT_SOURCE_DIR}/apimodel/overlay/enum_names.json
          ${PROJECT_SOURCE_DIR}/tools/gen/describe/gen_describe.py ${PROJECT_SOURCE_DIR}/tools/gen/describe/gen_value_text.py
          ${PROJECT_SOURCE_DIR}/tools/gen/names/enum_tables.py ${PROJECT_SOURCE_DIR}/tools/gen/gen_calls.py
          ${PROJECT_SOURCE_DIR}/tools/gen/apimodel.py
  COMMENT "Generating the describers and value text"
  VERBATIM)
list(APPEND describe_generated_sources ${describe_out}/StructureDescribers.h ${describe_out}/DescribeModel.h)
