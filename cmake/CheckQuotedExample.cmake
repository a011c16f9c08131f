# Fails when the README's quoted host example is no longer the file the build compiles and the tests run
# (cmake -P, with README and EXAMPLE): the quoted block must be the whole file, byte for byte.
file(READ ${README} readme)
file(READ ${EXAMPLE} example)
string(FIND "${readme}" "```cpp\n${example}```\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} does not quote ${EXAMPLE} as it is: copy the file into its cpp block")
endif()
