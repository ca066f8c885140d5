# The layers above the engine (ui/, loader/, launcher/) each build a portable half for every
# target, so its tests run natively, under the sanitizers and under Wine, and the rest for
# Windows only.

# An include root for the calling folder that holds only that folder, under its own name: a
# library with it sees "<name>/..." and nothing of the layers above.
function(volux_layer_include_root out name)
  set(root ${CMAKE_CURRENT_BINARY_DIR}/include)
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# A layer's portable half: the named sources of the calling folder over the engine alone.
function(volux_core_library name include_root)
  set(sources)
  foreach(file ${ARGN})
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${include_root})
  target_link_libraries(${name} PUBLIC volux_engine)
  volux_target_settings(${name})
endfunction()
