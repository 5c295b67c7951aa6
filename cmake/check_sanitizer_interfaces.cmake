# Fails when a source file other than tests/support/leak_check_pause.h names an interface of the
# sanitizers' runtime: such code links only in the sanitizer build, and the release build of the
# tree, which the test suite does not compile, would then fail to link. The hooks a program may
# define for the runtime (__lsan_default_suppressions and the like) link everywhere and pass.
# Run as: cmake -DSOURCE_ROOT=<repository> -P check_sanitizer_interfaces.cmake
file(GLOB_RECURSE sources RELATIVE ${SOURCE_ROOT}
     ${SOURCE_ROOT}/src/*.h ${SOURCE_ROOT}/src/*.cpp ${SOURCE_ROOT}/tests/*.h ${SOURCE_ROOT}/tests/*.cpp
     ${SOURCE_ROOT}/tools/*.h ${SOURCE_ROOT}/tools/*.cpp ${SOURCE_ROOT}/bench/*.h ${SOURCE_ROOT}/bench/*.cpp)
list(REMOVE_ITEM sources tests/support/leak_check_pause.h)
set(found "")
foreach(source IN LISTS sources)
  file(READ ${SOURCE_ROOT}/${source} text)
  string(REGEX REPLACE "__[a-z]+_default_(suppressions|options)" "" text "${text}")
  if(text MATCHES "<sanitizer/|__(lsan|asan|ubsan|sanitizer)(::|_[a-z_]+)")
    string(APPEND found "  ${source}: ${CMAKE_MATCH_0}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "Sanitizer interfaces outside tests/support/leak_check_pause.h:\n${found}")
endif()
