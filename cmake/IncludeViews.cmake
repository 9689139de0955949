# Include views: every include is written from the top of the source tree ("engine/scene/KVNode.h"),
# yet no library gets the whole tree as its include directory. Each source folder has a view in the
# build tree, a folder that holds one link to that source folder under its own path
# (views/engine-scene/engine/scene -> <source>/engine/scene). A library takes the views of its own
# folders as public include directories and those of the layers below through the libraries it links,
# so a header of a higher layer, or of another program, is not found and the compile fails.
#
#   vantrel_include_view(<target> <folder>...)
# gives <target> the views of the source folders <folder> (paths from the top of the tree): public
# for a library, interface-only for an interface library, private for a program.
function(vantrel_include_view target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  elseif(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  foreach(folder IN LISTS ARGN)
    vantrel_view_of(${folder} view)
    target_include_directories(${target} ${scope} ${view})
  endforeach()
endfunction()

#   vantrel_view_of(<folder> <out-var>)
# makes the view of the source folder <folder> (once per configure) and sets <out-var> to it.
function(vantrel_view_of folder out_var)
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
    message(FATAL_ERROR "No source folder ${folder} for an include view")
  endif()
  string(REPLACE "/" "-" name ${folder})
  set(view ${CMAKE_BINARY_DIR}/views/${name})
  get_property(made GLOBAL PROPERTY VANTREL_VIEW_${name})
  if(NOT made)
    cmake_path(GET folder PARENT_PATH parent)
    file(MAKE_DIRECTORY ${view}/${parent})
    # A link left by an earlier configure may point into another checkout: it is made anew.
    file(REMOVE ${view}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
    set_property(GLOBAL PROPERTY VANTREL_VIEW_${name} TRUE)
  endif()
  set(${out_var} ${view} PARENT_SCOPE)
endfunction()
