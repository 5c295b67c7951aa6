// The handler of X errors. Xlib's own handler prints the error and ends the process from inside
// the library, in whichever thread read the error, while other threads may hold the connection
// or SDL's locks; the exit that follows can then hang. Ours keeps a line for the error and
// returns, which Xlib takes as handled.
#include <X11/Xlib.h>

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/sdl_events.h"
#include "platform/window.h"

namespace platform {
namespace {

// SDL's X11 back-end brings the X library in (linked or opened at run time); we take its
// function from the library already loaded.
#define XLIB_FUNCTIONS(F) F(XSetErrorHandler)
struct XlibApi {
    XLIB_FUNCTIONS(GAME_LIBRARY_FUNCTION)
};

const XlibApi* Xlib() {
    return LoadLibraryApi<XlibApi>([](XlibApi& a) {
        void* library = OpenDynamicLibrary({"libX11.so.6"});
        return library != nullptr XLIB_FUNCTIONS(GAME_LIBRARY_BIND);
    });
}

// How many lines the record keeps until they are taken: a window that is gone can bring an
// error for every request that names it, and the first ones tell what happened.
constexpr size_t kKeptErrors = 64;

struct ErrorRecord {
    std::mutex guard;
    std::vector<std::string> lines;
};

ErrorRecord& Record() {
    static ErrorRecord record;
    return record;
}

// The names of the core protocol's errors, by code (1 to 17).
const char* ErrorName(int code) {
    static const char* const kNames[] = {"BadRequest", "BadValue",         "BadWindow", "BadPixmap",   "BadAtom",
                                         "BadCursor",  "BadFont",          "BadMatch",  "BadDrawable", "BadAccess",
                                         "BadAlloc",   "BadColor",         "BadGC",     "BadIDChoice", "BadName",
                                         "BadLength",  "BadImplementation"};
    return code >= 1 && code <= 17 ? kNames[code - 1] : nullptr;
}

// Called by Xlib with the connection locked: it must make no request of its own.
int OnXError(Display*, XErrorEvent* error) {
    char line[128];
    const char* name = ErrorName(error->error_code);
    const std::string code = name ? name : "error " + std::to_string(error->error_code);
    // Requests of extensions (major code 128 and up) are told apart by their minor code.
    if (error->request_code >= 128)
        std::snprintf(line, sizeof line, "%s (request %d.%d, resource 0x%" PRIxMAX ")", code.c_str(),
                      error->request_code, error->minor_code, static_cast<uintmax_t>(error->resourceid));
    else
        std::snprintf(line, sizeof line, "%s (request %d, resource 0x%" PRIxMAX ")", code.c_str(), error->request_code,
                      static_cast<uintmax_t>(error->resourceid));
    std::fprintf(stderr, "X error: %s\n", line);
    ErrorRecord& record = Record();
    std::lock_guard<std::mutex> lock(record.guard);
    if (record.lines.size() < kKeptErrors) record.lines.emplace_back(line);
    return 0;
}

}  // namespace

void CatchDisplayErrors() {
    if (const XlibApi* xlib = Xlib()) xlib->XSetErrorHandler(OnXError);
}

std::vector<std::string> TakeDisplayErrors() {
    ErrorRecord& record = Record();
    std::lock_guard<std::mutex> lock(record.guard);
    std::vector<std::string> lines;
    lines.swap(record.lines);
    return lines;
}

}  // namespace platform
