# Keeps the include lines of src/ pointing down the layers.
#
#   cmake -P cmake/check_includes.cmake                        check (the test include_order runs this)
#   cmake -DINCLUDE_CHECK_MODE=count -P cmake/check_includes.cmake   print the lines that point up
#
# Every folder under src/ belongs to a library, and the libraries stand in layers: a file may
# include headers of its own library and of the libraries below it. Inside the world library the
# folders keep an order of their own (state < text, map < pictures < interpreter < save), and only
# the three cycles that the game itself has may point up that order (see src/README.md):
#   cycle 1: map events, the map's common event runners and ScreenState own interpreters;
#   cycle 2: page conditions and move routes read and write variables and switches;
#   cycle 3: the save commands call the save manager (the save holds the interpreters' state).
# Lines that point up otherwise are faults, except those still listed in
# cmake/include_exceptions.txt (lines "<file> -> <header>"), a list that only shrinks: an entry
# that no longer matches a line fails the check as well, so that it is removed.

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# Layer of each library, and the library of each folder.
set(layer_platform 0)
set(layer_catalogue 1)
set(layer_core 2)
set(layer_data 3)
set(layer_services 4)
set(layer_world 5)
set(layer_shell 6)
foreach(folder platform catalogue core data services shell)
  set(library_${folder} ${folder})
endforeach()
foreach(folder state text map pictures interpreter save)
  set(library_${folder} world)
endforeach()

# Order of the folders inside world: a folder may include those of its own rank and below, but
# text and map, which share a rank, do not include each other.
set(rank_state 0)
set(rank_text 1)
set(rank_map 1)
set(rank_pictures 2)
set(rank_interpreter 3)
set(rank_save 4)

# The cycles: "<folder of the including file>@<regular expression for the header>".
set(cycles
  "map@^interpreter/(event_interpreter|common_event_runner)\\.h$"
  "state@^interpreter/(event_interpreter|common_event_runner)\\.h$"
  "map@^interpreter/(variable_store|variable_number)\\.h$"
  "interpreter@^save/")

if(NOT DEFINED INCLUDE_CHECK_MODE)
  set(INCLUDE_CHECK_MODE check)
endif()

set(exceptions_file "${root}/cmake/include_exceptions.txt")
set(exceptions "")
if(EXISTS "${exceptions_file}")
  file(STRINGS "${exceptions_file}" exception_lines REGEX "->")
  foreach(line IN LISTS exception_lines)
    string(STRIP "${line}" line)
    list(APPEND exceptions "${line}")
  endforeach()
endif()

file(GLOB_RECURSE sources RELATIVE "${root}" "${root}/src/*.cpp" "${root}/src/*.h")
list(SORT sources)
set(up "")
set(up_count 0)
set(faults "")
set(used_exceptions "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^src/([a-z_]+)/" _ "${source}")
  set(from "${CMAKE_MATCH_1}")
  if(NOT DEFINED library_${from})
    continue()
  endif()
  set(from_library ${library_${from}})
  file(STRINGS "${root}/${source}" include_lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
  foreach(line IN LISTS include_lines)
    string(REGEX MATCH "\"(([a-z_]+)/[^\"]+)\"" _ "${line}")
    set(header "${CMAKE_MATCH_1}")
    set(to "${CMAKE_MATCH_2}")
    if(NOT DEFINED library_${to})
      continue()
    endif()
    set(to_library ${library_${to}})
    set(kind "")
    if(layer_${to_library} GREATER layer_${from_library})
      set(kind "up across libraries")
    elseif(from_library STREQUAL "world" AND NOT from STREQUAL to)
      if(rank_${to} GREATER rank_${from} OR rank_${to} EQUAL rank_${from})
        set(kind "against the order inside world")
        foreach(cycle IN LISTS cycles)
          string(REPLACE "@" ";" cycle "${cycle}")
          list(GET cycle 0 cycle_from)
          list(GET cycle 1 cycle_header)
          if(from STREQUAL cycle_from AND header MATCHES "${cycle_header}")
            set(kind "")
          endif()
        endforeach()
      endif()
    endif()
    if(kind STREQUAL "")
      continue()
    endif()
    set(entry "${source} -> ${header}")
    if(kind STREQUAL "up across libraries")
      math(EXPR up_count "${up_count} + 1")
      list(APPEND up "${entry}")
    endif()
    list(FIND exceptions "${entry}" index)
    if(index EQUAL -1)
      list(APPEND faults "${entry} (${kind})")
    else()
      list(APPEND used_exceptions "${entry}")
    endif()
  endforeach()
endforeach()

if(INCLUDE_CHECK_MODE STREQUAL "count")
  foreach(entry IN LISTS up)
    message("${entry}")
  endforeach()
  message("${up_count} include lines point up across libraries")
  return()
endif()
if(INCLUDE_CHECK_MODE STREQUAL "list")
  # Every line that breaks the rules, in the form of the exception list.
  foreach(entry IN LISTS faults used_exceptions)
    string(REGEX REPLACE " \\(.*\\)$" "" entry "${entry}")
    message("${entry}")
  endforeach()
  return()
endif()

set(stale "")
foreach(entry IN LISTS exceptions)
  list(FIND used_exceptions "${entry}" index)
  if(index EQUAL -1)
    list(APPEND stale "${entry}")
  endif()
endforeach()
if(faults OR stale)
  foreach(entry IN LISTS faults)
    message("include points the wrong way: ${entry}")
  endforeach()
  foreach(entry IN LISTS stale)
    message("no such include any more, remove it from cmake/include_exceptions.txt: ${entry}")
  endforeach()
  message(FATAL_ERROR "the include order of src/ is broken (see cmake/check_includes.cmake)")
endif()
list(LENGTH exceptions remaining)
message("include order kept (${remaining} listed exceptions remain)")
