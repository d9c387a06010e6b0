# SPDX-License-Identifier: GPL-3.0-or-later
# Compiler warnings for the project's own targets. They are set on each
# target (never with add_compile_options), so that code built from outside
# the project, such as a bundled or fetched dependency, keeps its own flags.

function(lattisaw_target_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  endif()
endfunction()

# Gives the warnings to every compiled target defined in dir and the folders
# below it; the top-level CMakeLists.txt calls it once, after every folder is
# added, so a new target needs nothing of its own.
function(lattisaw_warnings_below dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      lattisaw_target_warnings(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    lattisaw_warnings_below("${subdir}")
  endforeach()
endfunction()
