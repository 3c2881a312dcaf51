# Renders graphs at chosen instants as raw RGBA and compares the MD5 of the bytes with the
# recorded ones of REFERENCES. The Linux and Windows builds run this on the same file, so the
# two systems are held to the same pixels.
#
# -DTOOL=zeph-render [-DEMULATOR=wine] -DREFERENCES=file -DSOURCE_DIR=tree -DSCRATCH=folder
# -DFONT_DIR=folder with DejaVuSans.ttf and DejaVuSans-Bold.ttf; -DRECORD=ON rewrites REFERENCES
# with what was rendered; -DSKIP=list of GRAPHs not rendered (their lines are kept as they are).
#
# A line of REFERENCES is "GRAPH SECONDS MD5": GRAPH "built-in" is the tool's own demo, else a
# graph file of the source tree. A graph file is copied into SCRATCH with the BMP files of its
# folder, and its fonts named by file name only, copied beside it: every "font-path" then names
# a file that both systems open (the built-in demo names the fonts of FONT_DIR itself).
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
file(COPY "${FONT_DIR}/DejaVuSans.ttf" "${FONT_DIR}/DejaVuSans-Bold.ttf" DESTINATION "${SCRATCH}")

file(STRINGS "${REFERENCES}" lines)
set(recorded "")
set(mismatches "")
set(index 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    string(APPEND recorded "${line}\n")
    continue()
  endif()
  if(NOT line MATCHES "^([^ ]+) +([0-9.]+) +([0-9a-f]+)$")
    message(FATAL_ERROR "${REFERENCES}: not \"GRAPH SECONDS MD5\": ${line}")
  endif()
  set(graph "${CMAKE_MATCH_1}")
  set(seconds "${CMAKE_MATCH_2}")
  set(expected "${CMAKE_MATCH_3}")
  list(FIND SKIP "${graph}" skipped)
  if(NOT skipped EQUAL -1)
    string(APPEND recorded "${line}\n")
    message(STATUS "${graph} at ${seconds} s: not compared in this build")
    continue()
  endif()
  set(args --at ${seconds} --format rgba -o -)
  if(NOT graph STREQUAL "built-in")
    get_filename_component(name "${graph}" NAME)
    get_filename_component(folder "${SOURCE_DIR}/${graph}" DIRECTORY)
    file(READ "${SOURCE_DIR}/${graph}" text)
    string(REPLACE "/usr/share/fonts/truetype/dejavu/" "" text "${text}")
    file(WRITE "${SCRATCH}/${name}" "${text}")
    file(GLOB media "${folder}/*.bmp")
    if(media)
      file(COPY ${media} DESTINATION "${SCRATCH}")
    endif()
    list(PREPEND args "${SCRATCH}/${name}")
  endif()
  math(EXPR index "${index} + 1")
  set(frame "${SCRATCH}/frame-${index}.rgba")
  execute_process(COMMAND ${EMULATOR} "${TOOL}" ${args}
                  RESULT_VARIABLE status OUTPUT_FILE "${frame}" ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${graph} at ${seconds} s: zeph-render exited with ${status}:\n${err}")
  endif()
  # A warning (a font that does not open, a BMP file read with a fallback) makes the frame say
  # nothing about the two systems' pixels.
  if(err MATCHES "warning")
    message(FATAL_ERROR "${graph} at ${seconds} s: zeph-render warned:\n${err}")
  endif()
  file(SIZE "${frame}" size)
  file(MD5 "${frame}" actual)
  file(REMOVE "${frame}")
  string(REGEX REPLACE "[0-9a-f]+$" "${actual}" line "${line}")
  string(APPEND recorded "${line}\n")
  if(NOT actual STREQUAL expected)
    string(APPEND mismatches
           "  ${graph} at ${seconds} s: ${actual} (${size} bytes), recorded ${expected}\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")

if(RECORD)
  file(WRITE "${REFERENCES}" "${recorded}")
  message(STATUS "recorded ${index} frames in ${REFERENCES}")
elseif(mismatches)
  message(FATAL_ERROR "pixels that differ from ${REFERENCES}:\n${mismatches}")
endif()
