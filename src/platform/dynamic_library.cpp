#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

void* OpenDynamicLibrary(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // Every function is bound at once, so that a library that lacks one fails here and not
        // in the middle of a movie; its symbols stay out of the program's own namespace.
        if (void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return library;
    }
    return nullptr;
}

void* FindDynamicSymbol(void* library, const char* name) {
    return library != nullptr ? dlsym(library, name) : nullptr;
}

}  // namespace platform
