# Writes a capture description for the threads test from another one, at build time:
#   -DIN=file -DOUT=file -DPREFIX=text   every name the description gives (SetName) starts with PREFIX;
#   -DIN=file -DOUT=file -DREPEAT=n      IN followed by n frame calls that rename two resources and copy one
#                                        into the other, so the frame is long enough for several describers,
#                                        and the end record.
file(READ ${IN} text)
if(DEFINED PREFIX)
  string(REPLACE "_name: L\"" "_name: L\"${PREFIX}" text "${text}")
endif()
if(DEFINED REPEAT)
  string(APPEND text "\n# ${REPEAT} times: a name for each resource, then a copy between them.\n")
  foreach(i RANGE 1 ${REPEAT})
    string(APPEND text
      "call ID3D12Object::SetName { _self: 0x2003 _name: L\"Destination ${i}\\0\" }\n"
      "call ID3D12Object::SetName { _self: 0x2004 _name: L\"Source ${i}\\0\" }\n"
      "call ID3D12GraphicsCommandList::CopyResource { _self: 0x1302 _pdstresource: 0x2003 _psrcresource: 0x2004 }\n")
  endforeach()
  string(APPEND text "end\n")
endif()
file(WRITE ${OUT} "${text}")
