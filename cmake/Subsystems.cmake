# game_add_library(<name> [LIBS <targets...>])
# Makes the static library game_<name> from every .cpp in the calling folder. Headers are
# included as "<folder>/<file>.h" from src/.
function(game_add_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(game_${name} STATIC ${sources})
  target_include_directories(game_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_precompile_headers(game_${name} PRIVATE ${GAME_STANDARD_HEADERS})
  if(ARG_LIBS)
    target_link_libraries(game_${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# game_add_probe(<name>)
# Makes probe_<name>, an empty program that links the whole of game_<name> (every object, used or
# not) over the libraries it is linked to, which are those below it. A symbol that the library
# takes from a library above it has no definition there, and the build fails.
function(game_add_probe name)
  add_executable(probe_${name} ${CMAKE_SOURCE_DIR}/cmake/probe_main.cpp)
  target_link_libraries(probe_${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,game_${name}>")
endfunction()

# game_add_to_world()
# Adds every .cpp of the calling folder to game_world, the one library of the game's own folders.
function(game_add_to_world)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  target_sources(game_world PRIVATE ${sources})
endfunction()
