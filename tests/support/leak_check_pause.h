// Pauses the leak checker for what is allocated while an object of this type lives: caches that
// a library keeps for the life of the process (the X libraries, a font or sound library's first
// use) and that the check at exit would report as lost. In builds without the address sanitizer
// it does nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define GAME_TEST_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAME_TEST_LEAK_CHECKER 1
#endif
#endif

#ifdef GAME_TEST_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace testsupport {

#ifdef GAME_TEST_LEAK_CHECKER
using LeakCheckPause = __lsan::ScopedDisabler;
#else
struct LeakCheckPause {
    LeakCheckPause() {}
};
#endif

}  // namespace testsupport
