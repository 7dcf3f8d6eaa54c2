# orvanta_resources(<target> <file.rc> [NAME <module name>]): compiles the resource script
# (a path from the calling folder; file names inside it count from its own folder) into a
# C++ source of the target that defines the target's resource table. An executable exports
# its table as `orvanta_resources`; a shared object exports its own, bound inside the
# object; with NAME the table is registered under that module name instead (a test tool
# that carries several programs' resources), and the target links platform_win.
function(orvanta_resources target rc_file)
  cmake_parse_arguments(ARG "" "NAME" "" ${ARGN})
  get_filename_component(rc ${rc_file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${rc} NAME_WE)
  get_target_property(type ${target} TYPE)
  if(ARG_NAME)
    set(mode --named ${ARG_NAME})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${ARG_NAME}_${stem}_rc.cpp)
  elseif(type STREQUAL "EXECUTABLE")
    set(mode --program)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_rc.cpp)
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(mode --shared)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_rc.cpp)
  else()
    message(FATAL_ERROR "orvanta_resources: ${target} is neither a program nor a shared object")
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND rcc ${mode} ${rc} ${out} --depfile ${out}.d
    DEPENDS rcc ${rc}
    DEPFILE ${out}.d
    COMMENT "Compiling the resources of ${target} from ${rc_file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  # Each generated table defines the same names; a unity build compiles it on its own.
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_NAME)
    target_link_libraries(${target} PRIVATE platform_win)
  elseif(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=orvanta_resources")
  endif()
endfunction()
