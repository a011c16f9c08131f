# Installs the build into a scratch prefix and runs the installed inspector on the sample from another
# folder: it finds the library, the compiler stand-in and the player from its own location. Then builds the
# README's host into the tree and moves the tree.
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

# The README's host, built as its sh block says (the tree's prefix for /opt/vastel, the build's sanitizer
# flags added), runs, and still runs after the tree is moved as a whole.
file(READ ${README} readme)
string(REGEX MATCH "```sh\n(g[+][+] [^`]*)```" block "${readme}")
if(NOT block)
  message(FATAL_ERROR "${README} holds no sh block that compiles a host with g++")
endif()
set(commands "${CMAKE_MATCH_1}")
string(REPLACE "/opt/vastel" "${prefix}" commands "${commands}")
string(REPLACE "capture-file" "${SAMPLE}" commands "${commands}")
string(REPLACE "g++ " "${CXX} ${HOST_FLAGS} " commands "${commands}")
configure_file(${EXAMPLE} ${SCRATCH}/host.cpp COPYONLY)
file(WRITE ${SCRATCH}/host.sh "set -e\n${commands}")
execute_process(COMMAND sh ${SCRATCH}/host.sh WORKING_DIRECTORY ${SCRATCH}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "frame calls")
  message(FATAL_ERROR "the README's host did not build and run (${status}): ${err}")
endif()
# The host where the block puts it (-o), in the moved tree when it is in the tree.
string(REGEX MATCH "-o ([^ \n]+)" output "${commands}")
set(moved ${SCRATCH}/moved)
string(REPLACE "${prefix}" "${moved}" host "${CMAKE_MATCH_1}")
if(NOT IS_ABSOLUTE "${host}")
  set(host ${SCRATCH}/${host})
endif()
file(REMOVE_RECURSE ${moved})
file(RENAME ${prefix} ${moved})
execute_process(COMMAND ${host} ${SAMPLE} WORKING_DIRECTORY ${SCRATCH}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "frame calls")
  message(FATAL_ERROR "the README's host stopped running when its tree moved (${status}): ${err}")
endif()
file(REMOVE_RECURSE ${prefix} ${moved})
