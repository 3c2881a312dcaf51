# Fails when the tool holds code of a module's nodes: a symbol that names one of the node types
# the modules' description documents describe (their pictures and helpers begin with the same
# name), or the BMP reader's class. The tool learns about the nodes only from the modules it
# loads; linking their code would advise on the nodes of this build rather than those loaded.
#   cmake -DNM=<nm> -DTOOL=<zeph-render> "-DDOCUMENTS=<description.xml>;..." -P NoNodeCode.cmake
set(names "")
foreach(document ${DOCUMENTS})
  file(STRINGS ${document} objects REGEX "<object [^>]*name=\"[A-Za-z0-9_]+\"")
  foreach(object ${objects})
    string(REGEX REPLACE ".*name=\"([A-Za-z0-9_]+)\".*" "\\1" name "${object}")
    list(APPEND names ${name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(count LESS 2)
  message(FATAL_ERROR "found ${count} node type names in ${DOCUMENTS}")
endif()

execute_process(COMMAND ${NM} -C ${TOOL} OUTPUT_VARIABLE symbols ERROR_VARIABLE nm_error
                RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0 OR symbols STREQUAL "")
  message(FATAL_ERROR "${NM} -C ${TOOL} gave no symbols (${nm_result}): ${nm_error}")
endif()

string(REPLACE ";" "|" alternatives "${names}")
# A name where an identifier starts: "VOText" and "VOTextPicture", not "MyVOText".
string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(${alternatives}|BMP::)[A-Za-z0-9_:]*" found "${symbols}")
if(found)
  list(TRANSFORM found REPLACE "^[^A-Za-z0-9_]" "")
  list(REMOVE_DUPLICATES found)
  list(LENGTH found kinds)
  list(SUBLIST found 0 20 shown)
  string(REPLACE ";" "\n  " shown "${shown}")
  message(FATAL_ERROR "${TOOL} holds node code (${kinds} distinct names), among them:\n  ${shown}")
endif()
message(STATUS "${count} node type names, none in ${TOOL}")
