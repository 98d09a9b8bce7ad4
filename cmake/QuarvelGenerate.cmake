# C++ headers from Quarvel schemas at build time.
#
#   quarvel_generate_cpp(<target> SCHEMAS <schema.qvs>...
#                        [INCLUDE_DIRS <dir>...] [FLAGS <quarvelc flag>...]
#                        [OUTPUT_DIR <dir>])
#
# Writes <name>_generated.h for every schema into OUTPUT_DIR (default
# ${CMAKE_CURRENT_BINARY_DIR}/quarvel_generated), adds that directory to the
# target's include path and builds the headers before the target. A header
# is written again when its schema, any schema that schema includes, or
# quarvelc changes: `quarvelc -M` lists the included schemas, and the list
# is the command's depfile (Ninja, and Makefile generators from CMake 3.20).
# Every schema whose header the code includes must be listed, unless FLAGS
# has --gen-all.
#
# quarvelc is QUARVELC_EXECUTABLE, which the package's config file finds next
# to itself.
#
# Run as a script (cmake -P), this file is the build step itself: it calls
# quarvelc to write the header and then its make rule as the depfile.

if(CMAKE_SCRIPT_MODE_FILE)
  # -D arguments: QUARVELC, OUT_DIR, SCHEMA, DEPFILE, ARGS ("|"-separated).
  string(REPLACE "|" ";" _quarvel_args "${ARGS}")
  execute_process(
    COMMAND "${QUARVELC}" -c ${_quarvel_args} -o "${OUT_DIR}/" "${SCHEMA}"
    RESULT_VARIABLE _quarvel_result)
  if(NOT _quarvel_result EQUAL 0)
    message(FATAL_ERROR "quarvelc failed on ${SCHEMA}")
  endif()
  execute_process(
    COMMAND "${QUARVELC}" -c -M ${_quarvel_args} -o "${OUT_DIR}/" "${SCHEMA}"
    OUTPUT_FILE "${DEPFILE}"
    RESULT_VARIABLE _quarvel_result)
  if(NOT _quarvel_result EQUAL 0)
    message(FATAL_ERROR "quarvelc -M failed on ${SCHEMA}")
  endif()
  return()
endif()

set(_QUARVEL_GENERATE_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(quarvel_generate_cpp target)
  cmake_parse_arguments(PARSE_ARGV 1 QG "" "OUTPUT_DIR"
                        "SCHEMAS;INCLUDE_DIRS;FLAGS")
  if(NOT TARGET ${target})
    message(FATAL_ERROR "quarvel_generate_cpp: no target ${target}")
  endif()
  if(NOT QG_SCHEMAS)
    message(FATAL_ERROR "quarvel_generate_cpp: no SCHEMAS given")
  endif()
  if(NOT QUARVELC_EXECUTABLE)
    message(FATAL_ERROR "quarvel_generate_cpp: quarvelc not found "
                        "(set QUARVELC_EXECUTABLE)")
  endif()
  set(out_dir "${QG_OUTPUT_DIR}")
  if(NOT out_dir)
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/quarvel_generated")
  endif()
  get_filename_component(out_dir "${out_dir}" ABSOLUTE
                         BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  file(MAKE_DIRECTORY "${out_dir}")

  set(args ${QG_FLAGS})
  foreach(dir IN LISTS QG_INCLUDE_DIRS)
    get_filename_component(dir "${dir}" ABSOLUTE)
    list(APPEND args -I "${dir}")
  endforeach()
  string(REPLACE ";" "|" args "${args}")

  set(headers)
  foreach(schema IN LISTS QG_SCHEMAS)
    get_filename_component(schema "${schema}" ABSOLUTE)
    get_filename_component(base "${schema}" NAME_WLE)
    set(header "${out_dir}/${base}_generated.h")
    set(deps "${schema}")
    set(depfile DEPFILE "${header}.d")
    if(CMAKE_VERSION VERSION_LESS 3.20 AND NOT CMAKE_GENERATOR MATCHES "Ninja")
      # No depfiles for Makefiles here: take the includes as they are now.
      string(REPLACE "|" ";" rule_args "${args}")
      execute_process(COMMAND "${QUARVELC_EXECUTABLE}" -c -M ${rule_args}
                              "${schema}" OUTPUT_VARIABLE rule)
      string(REGEX REPLACE "^[^:]*:" "" rule "${rule}")
      string(REPLACE "\\\n" " " rule "${rule}")
      separate_arguments(deps UNIX_COMMAND "${rule}")
      set(depfile)
    endif()
    add_custom_command(
      OUTPUT "${header}"
      COMMAND "${CMAKE_COMMAND}" "-DQUARVELC=${QUARVELC_EXECUTABLE}"
              "-DOUT_DIR=${out_dir}" "-DSCHEMA=${schema}"
              "-DDEPFILE=${header}.d" "-DARGS=${args}"
              -P "${_QUARVEL_GENERATE_SCRIPT}"
      DEPENDS ${deps} "${QUARVELC_EXECUTABLE}"
      ${depfile}
      COMMENT "Generating ${base}_generated.h"
      VERBATIM)
    list(APPEND headers "${header}")
  endforeach()

  string(MAKE_C_IDENTIFIER "${target}_quarvel_headers" headers_target)
  add_custom_target(${headers_target} DEPENDS ${headers})
  add_dependencies(${target} ${headers_target})
  target_sources(${target} PRIVATE ${headers})
  target_include_directories(${target} PRIVATE "${out_dir}")
endfunction()
