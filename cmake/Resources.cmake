# quorvela_add_resources(<target> <rc file> [NAME name] [DEPENDS files...])
#
# Compiles a resource script with llvm-rc at build time and embeds the .res
# bytes in a STATIC library <target> that defines g_abModuleResources and
# g_cbModuleResources (classlib/module_resources.h), or with NAME X the
# bytes g_abX and their count g_cbX, for a second module in one program.
# llvm-rc writes no dependency file, so the icons and headers the script
# reads go in DEPENDS.
#
# The same file runs as a script (cmake -P) for the two build steps:
#   -DSTEP=compile -DRC=... -DINCLUDES=a;b -DIN=x.rc -DOUT=x.res
#   -DSTEP=embed -DIN=x.res -DOUT=x.cpp -DNAME=ModuleResources

if(CMAKE_SCRIPT_MODE_FILE)
  if(STEP STREQUAL "compile")
    set(args)
    foreach(dir IN LISTS INCLUDES)
      list(APPEND args -I ${dir})
    endforeach()
    # llvm-rc also takes /-style options, so an absolute path such as
    # /check/x.rc would read as the /c option: "--" ends the options.
    execute_process(COMMAND ${RC} ${args} -fo ${OUT} -- ${IN} RESULT_VARIABLE rc_result)
    if(NOT rc_result EQUAL 0)
      # llvm-rc leaves a partial .res behind on a parse error; a later build
      # must not take it for up to date.
      file(REMOVE ${OUT})
      message(FATAL_ERROR "llvm-rc failed on ${IN}")
    endif()
  elseif(STEP STREQUAL "embed")
    file(READ ${IN} hex HEX)
    string(LENGTH "${hex}" hex_length)
    if(hex_length EQUAL 0)
      message(FATAL_ERROR "${IN} is empty")
    endif()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REPEAT "0x..," 16 line)  # CMake's regex has no {n}
    string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
    file(WRITE ${OUT}.tmp
"// Generated from ${IN} at build time; do not edit.
#include <cstddef>

#include \"classlib/module_resources.h\"

// Declared extern first (as the header does for the executable's own), so
// the constants have external linkage.
extern \"C\" const unsigned char g_ab${NAME}[];
extern \"C\" const std::size_t g_cb${NAME};

extern \"C\" {
alignas(4) const unsigned char g_ab${NAME}[] = {
${bytes}
};
const std::size_t g_cb${NAME} = sizeof(g_ab${NAME});
}
")
    # Only touch the source when the bytes changed: no needless recompiles.
    file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
    file(REMOVE ${OUT}.tmp)
  else()
    message(FATAL_ERROR "Resources.cmake: unknown STEP '${STEP}'")
  endif()
  return()
endif()

set(QUORVELA_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(quorvela_add_resources target rc_file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "NAME" "DEPENDS")
  if(NOT arg_NAME)
    set(arg_NAME ModuleResources)
  endif()
  find_program(QUORVELA_LLVM_RC NAMES llvm-rc llvm-rc-14 REQUIRED)
  cmake_path(ABSOLUTE_PATH rc_file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE rc_abs)
  cmake_path(GET rc_abs PARENT_PATH rc_dir)
  cmake_path(GET rc_abs STEM stem)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${stem}.res)
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/${stem}_res.cpp)
  set(depends)
  foreach(dep IN LISTS arg_DEPENDS)
    cmake_path(ABSOLUTE_PATH dep BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE dep_abs)
    list(APPEND depends ${dep_abs})
  endforeach()

  add_custom_command(OUTPUT ${res}
    COMMAND ${CMAKE_COMMAND} -DSTEP=compile -DRC=${QUORVELA_LLVM_RC} -DINCLUDES=${rc_dir}
            -DIN=${rc_abs} -DOUT=${res} -P ${QUORVELA_RESOURCES_SCRIPT}
    DEPENDS ${rc_abs} ${depends} ${QUORVELA_RESOURCES_SCRIPT}
    COMMENT "Compiling resources ${rc_file}"
    VERBATIM)
  add_custom_command(OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -DSTEP=embed -DIN=${res} -DOUT=${cpp} -DNAME=${arg_NAME}
            -P ${QUORVELA_RESOURCES_SCRIPT}
    DEPENDS ${res} ${QUORVELA_RESOURCES_SCRIPT}
    COMMENT "Embedding ${stem}.res"
    VERBATIM)

  add_library(${target} STATIC ${cpp})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform)
endfunction()
