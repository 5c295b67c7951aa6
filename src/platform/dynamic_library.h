// Libraries that only some games need (the synthesizer for MIDI music, the movie decoders, the
// HTTP client) are opened when they are first used rather than mapped at program start, which
// keeps the start fast and the memory small for the games that never use them.
//
// Each user lists the functions it calls in one table per library and binds them all at once:
//
//   #define CURL_FUNCTIONS(F) F(curl_easy_init) F(curl_easy_cleanup)
//   struct CurlApi { CURL_FUNCTIONS(GAME_LIBRARY_FUNCTION) };
//   const CurlApi* Curl() {
//       return platform::LoadLibraryApi<CurlApi>([](CurlApi& a) {
//           void* library = platform::OpenDynamicLibrary({"libcurl.so.4"});
//           return library != nullptr CURL_FUNCTIONS(GAME_LIBRARY_BIND);
//       });
//   }
//
// and calls through it (Curl()->curl_easy_init()). A library or function that is missing makes
// the table null: the user then fails the way it fails on data it cannot handle.
#pragma once

#include <initializer_list>

namespace platform {

// Opens the first of `names` (file names the dynamic linker searches for) that loads; nullptr
// when none does. A library once opened stays loaded until the program ends.
void* OpenDynamicLibrary(std::initializer_list<const char*> names);
// The address of the function `name` in `library`; nullptr when it has none.
void* FindDynamicSymbol(void* library, const char* name);

template <class Function>
bool BindDynamicFunction(void* library, const char* name, Function*& function) {
    function = reinterpret_cast<Function*>(FindDynamicSymbol(library, name));
    return function != nullptr;
}

// Fills a table of functions with `bind` (which opens the libraries and binds every entry) the
// first time it is asked for, also when several threads ask at once. The table, or nullptr when
// `bind` failed; the answer is kept, so a missing library is looked for only once. One call site
// per table type.
template <class Api, class Bind>
const Api* LoadLibraryApi(Bind bind) {
    static const Api* const api = [&bind]() -> const Api* {
        static Api table;
        return bind(table) ? &table : nullptr;
    }();
    return api;
}

}  // namespace platform

// A member of a function table: a pointer of the function's own type, named as the function.
#define GAME_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
// One step of a bind function: `&& bound`, for a chain that starts with a test of `library`;
// binds the member of the table `a` from `library`.
#define GAME_LIBRARY_BIND(name) &&::platform::BindDynamicFunction(library, #name, a.name)
