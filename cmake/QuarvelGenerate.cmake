# C++ headers from Quarvel schemas at build time.
#
#   quarvel_generate_cpp(<target> SCHEMAS <schema.qvs>...
#                        [INCLUDE_DIRS <dir>...] [FLAGS <quarvelc flag>...]
#                        [OUTPUT_DIR <dir>])
#
# Writes <name>_generated.h for every schema and every schema they include
# (which `quarvelc -M` lists; a generated header includes the headers of its
# schema's includes) into OUTPUT_DIR (default
# ${CMAKE_CURRENT_BINARY_DIR}/quarvel_generated), adds that directory to the
# target's include path and builds the headers before the target. With
# --gen-all in FLAGS each listed schema's header holds its includes' code
# instead, and only listed schemas get one. A header is written again when
# its schema, any schema that schema includes, or quarvelc changes: the -M
# rule is the command's depfile (Ninja, and Makefile generators from CMake
# 3.20). A changed schema also runs CMake again, which picks up new
# includes.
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

# Sets out_var to the schema and the schemas it includes, as `quarvelc -M`
# lists them now; to the schema alone when it does not parse (the build step
# then reports why).
function(_quarvel_schema_files schema args out_var)
  string(REPLACE "|" ";" rule_args "${args}")
  execute_process(COMMAND "${QUARVELC_EXECUTABLE}" -c -M ${rule_args}
                          "${schema}"
                  WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                  OUTPUT_VARIABLE rule ERROR_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    set(${out_var} "${schema}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "^[^:]*:" "" rule "${rule}")
  string(REPLACE "\\\n" " " rule "${rule}")
  separate_arguments(files UNIX_COMMAND "${rule}")
  set(absolute "${schema}")
  foreach(file IN LISTS files)
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND absolute "${file}")
  endforeach()
  list(REMOVE_DUPLICATES absolute)
  set(${out_var} "${absolute}" PARENT_SCOPE)
endfunction()

# Adds the custom command that writes the header of one schema into out_dir;
# sets header_var to the header's path.
function(_quarvel_add_header schema out_dir args header_var)
  get_filename_component(base "${schema}" NAME_WLE)
  set(header "${out_dir}/${base}_generated.h")
  set(deps "${schema}")
  set(depfile DEPFILE "${header}.d")
  if(CMAKE_VERSION VERSION_LESS 3.20 AND NOT CMAKE_GENERATOR MATCHES "Ninja")
    # No depfiles for Makefiles here: take the includes as they are now.
    _quarvel_schema_files("${schema}" "${args}" deps)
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
  set(${header_var} "${header}" PARENT_SCOPE)
endfunction()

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

  set(schemas)
  set(watched)
  foreach(schema IN LISTS QG_SCHEMAS)
    get_filename_component(schema "${schema}" ABSOLUTE)
    _quarvel_schema_files("${schema}" "${args}" files)
    list(APPEND watched ${files})
    if("--gen-all" IN_LIST QG_FLAGS)
      list(APPEND schemas "${schema}")
    else()
      list(APPEND schemas ${files})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES schemas)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${watched})

  set(headers)
  foreach(schema IN LISTS schemas)
    _quarvel_add_header("${schema}" "${out_dir}" "${args}" header)
    list(APPEND headers "${header}")
  endforeach()

  string(MAKE_C_IDENTIFIER "${target}_quarvel_headers" headers_target)
  add_custom_target(${headers_target} DEPENDS ${headers})
  add_dependencies(${target} ${headers_target})
  target_sources(${target} PRIVATE ${headers})
  target_include_directories(${target} PRIVATE "${out_dir}")
endfunction()
