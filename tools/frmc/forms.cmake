# orvanta_forms(<target> <description.fd>... [VERSION 3|4|5] [SCALE <f>] [DESTINATION <dir>]):
# compiles each form description (a path from the calling folder) with frmc into
# <dir>/<name>.frm, <name> being the description's file name without its extension, and
# adds the custom target <target> that makes them. <dir> defaults to the build tree's
# forms/, the forms folder of the suite root that build/bin runs from; VERSION defaults to
# 5, SCALE (frmc --scale) to 1. The files made are in the target's property FORM_FILES.
function(orvanta_forms target)
  cmake_parse_arguments(ARG "" "VERSION;SCALE;DESTINATION" "" ${ARGN})
  if(NOT ARG_VERSION)
    set(ARG_VERSION 5)
  endif()
  if(NOT ARG_SCALE)
    set(ARG_SCALE 1)
  endif()
  if(NOT ARG_DESTINATION)
    set(ARG_DESTINATION ${CMAKE_BINARY_DIR}/forms)
  endif()
  set(outputs)
  foreach(description ${ARG_UNPARSED_ARGUMENTS})
    get_filename_component(source ${description} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(name ${source} NAME_WE)
    set(out ${ARG_DESTINATION}/${name}.frm)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DESTINATION}
      COMMAND frmc --version ${ARG_VERSION} --scale ${ARG_SCALE} ${source} ${out}
      DEPENDS frmc ${source}
      COMMENT "Compiling the form ${name}.frm"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set_target_properties(${target} PROPERTIES FORM_FILES "${outputs}")
endfunction()
