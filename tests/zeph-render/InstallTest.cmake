# Installs the build into PREFIX and checks that the installed zeph-render works on its own:
# it loads the installed movfx.so (and through its run path the installed libzephm.so), and
# finds the installed demo graph's media. With WINDOWS set, the installed movfx.dll, with
# zephm.dll beside zeph-render.exe, which runs through EMULATOR (Wine) when given.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

if(WINDOWS)
  file(GLOB_RECURSE modules "${PREFIX}/*/movfx/movfx.dll")
  file(GLOB hosts "${PREFIX}/bin/zephm.dll")
  set(tool ${EMULATOR} "${PREFIX}/bin/zeph-render.exe")
else()
  file(GLOB_RECURSE modules "${PREFIX}/*/movfx/movfx.so")
  file(GLOB_RECURSE hosts "${PREFIX}/*/libzephm.so*")
  set(tool "${PREFIX}/bin/zeph-render")
endif()
file(GLOB_RECURSE headers "${PREFIX}/include/zeph/host/zeph.h")
foreach(part modules hosts headers)
  if(NOT ${part})
    message(FATAL_ERROR "nothing installed for ${part}")
  endif()
endforeach()
if(NOT EXISTS "${PREFIX}/share/movfx/demo/demo.json" OR
   NOT EXISTS "${PREFIX}/share/movfx/demo/photo.bmp")
  message(FATAL_ERROR "the demo media are not installed")
endif()

# The paths as the tool prints them. On Windows it names the folders in the system's own form
# ("Z:\...\lib\movfx\movfx.dll"), so the part below the prefix is matched with either
# separator.
list(GET modules 0 module)
function(path_pattern out path)
  if(WINDOWS)
    file(RELATIVE_PATH below "${PREFIX}" "${path}")
    get_filename_component(top "${PREFIX}" NAME)
    string(REPLACE "." "\\." below "${top}/${below}")
    string(REPLACE "/" "[/\\\\]" below "${below}")
    set(${out} "[^ (]*${below}" PARENT_SCOPE)
  else()
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()
path_pattern(module_pattern "${module}")
path_pattern(demo_pattern "${PREFIX}/share/movfx/demo/demo.json")

# No LD_LIBRARY_PATH: the installed tool must find everything by itself.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${tool} --list
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "node types in ${module_pattern}:" OR
   NOT out MATCHES "VOColor")
  message(FATAL_ERROR "the installed tool does not list the installed module:\n${out}${err}")
endif()

# The media module, where the build has it, is installed beside movfx and found by the tool.
if(MEDIA)
  string(REPLACE "movfx.so" "movfx-media.so" media_module "${module}")
  string(REPLACE "movfx.dll" "movfx-media.dll" media_module "${media_module}")
  path_pattern(media_pattern "${media_module}")
  if(NOT EXISTS "${media_module}" OR NOT out MATCHES " node types in ${media_pattern}:\n  VOImageFile")
    message(FATAL_ERROR "the installed tool does not list the installed media module:\n${out}${err}")
  endif()
endif()

# Windows: the three files copied into one folder make a working tool, which finds the module
# beside itself.
if(WINDOWS)
  set(beside "${PREFIX}/beside")
  file(COPY "${PREFIX}/bin/zeph-render.exe" "${PREFIX}/bin/zephm.dll" "${module}"
       DESTINATION "${beside}")
  path_pattern(beside_pattern "${beside}/movfx.dll")
  execute_process(COMMAND ${EMULATOR} "${beside}/zeph-render.exe" --list
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "node types in ${beside_pattern}:")
    message(FATAL_ERROR "the tool does not list the module beside it:\n${out}${err}")
  endif()
  file(REMOVE_RECURSE "${beside}")
endif()

# The built-in demo loads and answers its size (any load error fails the test), and resolves its
# media in the installed folder: with the installed photo moved aside, the error names it there.
execute_process(COMMAND ${tool} --info
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "^320 180 8\n$")
  message(FATAL_ERROR "the installed demo does not load (exit status ${status}):\n${out}${err}")
endif()
set(photo "${PREFIX}/share/movfx/demo/photo.bmp")
file(RENAME "${photo}" "${photo}.aside")
execute_process(COMMAND ${tool} --info
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(RENAME "${photo}.aside" "${photo}")
path_pattern(photo_pattern "${photo}")
if(status EQUAL 0 OR NOT err MATCHES "the built-in demo \\(${demo_pattern}\\)" OR
   NOT err MATCHES "${photo_pattern}")
  message(FATAL_ERROR "the installed demo does not use its installed media:\n${out}${err}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
