cmake_minimum_required(VERSION 3.20)
# Checks the image of a module (movfx.dll, movfx-media.dll) through `objdump -p`: PE32 for i386,
# exactly the three exports, imports only from system DLLs and zephm.dll (and the DLLs listed in
# EXTRA_IMPORTS), and resource type "XML" id 101 (0x65) in the neutral language (0). Run as:
# cmake -DOBJDUMP=... -DMODULE=... [-DEXTRA_IMPORTS=a.dll;b.dll] -P CheckPeImage.cmake
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed: ${result}")
endif()
set(problems "")

if(NOT dump MATCHES "file format pei-i386" OR NOT dump MATCHES "Magic[ \t]+010b[ \t]+\\(PE32\\)")
  list(APPEND problems "not a PE32 image for i386")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" exports "${table}")
list(TRANSFORM exports REPLACE "^\\[ *[0-9]+\\] " "")
list(SORT exports)
if(NOT exports STREQUAL "YPI_GetEntryPoints;YPI_Initialize;YPI_Shutdown")
  list(APPEND problems "exports are [${exports}]")
endif()

set(allowed KERNEL32.dll msvcrt.dll SHELL32.dll ole32.dll zephm.dll ${EXTRA_IMPORTS})
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "^DLL Name: " "")
foreach(import ${imports})
  if(NOT import IN_LIST allowed)
    list(APPEND problems "imports ${import}")
  endif()
endforeach()
if(NOT "zephm.dll" IN_LIST imports)
  list(APPEND problems "does not import zephm.dll")
endif()

if(NOT dump MATCHES "Entry: name: [^\n]*: XML, [^\n]*\n[^\n]*Name Table[^\n]*\n[^\n]*Entry: ID: 0x000065,[^\n]*\n[^\n]*Language Table[^\n]*\n[^\n]*Entry: ID: 00000000,")
  list(APPEND problems "no resource XML 101 in the neutral language")
endif()

if(problems)
  string(REPLACE ";" "\n  " problems "${problems}")
  message(FATAL_ERROR "${MODULE}:\n  ${problems}")
endif()
message(STATUS "${MODULE}: PE32 i386, exports ${exports}, imports ${imports}, resource XML 101")
