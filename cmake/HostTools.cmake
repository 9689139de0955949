# Programs of our own that the build runs (the world generator, the resource generator). Native builds
# build and run their own; cross builds run the one that the `host` preset built for this machine, or
# the program that the cache variable VANTREL_<NAME> names.
#
#   vantrel_host_tool(<name> <command-var> <depends-var>)
# sets <command-var> to the command that runs tools/<name> and <depends-var> to what a custom command
# that runs it depends on.
function(vantrel_host_tool name command_var depends_var)
  string(TOUPPER "${name}" upper)
  if(CMAKE_CROSSCOMPILING)
    set(VANTREL_${upper} "${PROJECT_SOURCE_DIR}/build/host/tools/${name}/${name}" CACHE FILEPATH
        "${name} built for the build machine (cmake --preset host && cmake --build --preset host)")
    if(NOT EXISTS "${VANTREL_${upper}}")
      message(FATAL_ERROR
        "The build machine's ${name} is missing: ${VANTREL_${upper}}\n"
        "Build it first with:  cmake --preset host && cmake --build --preset host\n"
        "or point VANTREL_${upper} at a ${name} program that runs on this machine.")
    endif()
    set(${command_var} "${VANTREL_${upper}}" PARENT_SCOPE)
    set(${depends_var} "${VANTREL_${upper}}" PARENT_SCOPE)
  else()
    set(${command_var} "$<TARGET_FILE:${name}>" PARENT_SCOPE)
    set(${depends_var} ${name} PARENT_SCOPE)
  endif()
endfunction()

# vantrel_icon_resource(<target> <id> <design> [size ...]): the build draws the icon <design> with
# resgen (sizes in pixels, default 32 and 16) and compiles it into the program <target> as icon
# resource <id>.
function(vantrel_icon_resource target id design)
  vantrel_host_tool(resgen _command _depends)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
  set(_icon ${_dir}/${design}-${id}.ico)
  set(_rc ${_dir}/${design}-${id}.rc)
  add_custom_command(OUTPUT ${_icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${_command} icon ${design} ${_icon} ${ARGN}
    DEPENDS ${_depends}
    COMMENT "Drawing the icon ${design}"
    VERBATIM)
  file(GENERATE OUTPUT ${_rc} CONTENT "${id} ICON \"${_icon}\"\n")
  target_sources(${target} PRIVATE ${_rc})
  set_source_files_properties(${_rc} PROPERTIES OBJECT_DEPENDS ${_icon})
endfunction()

# vantrel_wave_file(<design> <file>): the build synthesises the sound <design> with resgen into the
# RIFF PCM wave file <file> (any folder; it is made). Whatever uses the file depends on it by path.
function(vantrel_wave_file design file)
  vantrel_host_tool(resgen _command _depends)
  get_filename_component(_dir ${file} DIRECTORY)
  add_custom_command(OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${_command} wave ${design} ${file}
    DEPENDS ${_depends}
    COMMENT "Synthesising the sound ${design}"
    VERBATIM)
endfunction()
