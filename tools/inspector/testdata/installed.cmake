# Installs the build into a scratch prefix and runs the installed inspector on the sample from another
# folder: it finds the library, the compiler stand-in and the player from its own location.
set(prefix ${SCRATCH}/prefix)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
foreach(file lib/libvastel.so bin/vastel-inspect bin/QorPlayer bin/libd3dcompiler_47.so bin/vastel-capture-writer
             include/vastel/Exports.h include/vastel/IUsageGraphBuilder.h)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND ${prefix}/bin/vastel-inspect --call 16 ${SAMPLE} WORKING_DIRECTORY ${SCRATCH}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "DrawIndexedInstanced" OR NOT out MATCHES "RTV 0x2001")
  message(FATAL_ERROR "the installed inspector failed (${status}): ${err}")
endif()
execute_process(COMMAND ${prefix}/bin/vastel-inspect --shader ${SHADER} WORKING_DIRECTORY ${SCRATCH}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "vs_5_0")
  message(FATAL_ERROR "the installed inspector's shader view failed (${status}): ${err}")
endif()
file(REMOVE_RECURSE ${prefix})
