/*
 * Connects the escape compiler to the running game through a table of captureless lambdas, which
 * read or change the global state at the moment they are called.
 */
#include "interpreter/escape_sources.h"

#include <string>
#include <utility>

#include "data/database.h"
#include "interpreter/execution_position.h"
#include "interpreter/variable_store.h"
#include "pictures/picture_image_cache.h"
#include "shell/error_popup.h"

namespace {

// A value other than User or Variable selects the system database.
Database& DatabaseOf(EscapeDatabase database) {
    switch (database) {
        case EscapeDatabase::User: return UserDatabase;
        case EscapeDatabase::Variable: return VariableDatabase;
        default: return SystemDatabase;
    }
}

}  // namespace

const EscapeSources& GameEscapeSources() {
    // Built once, on the first call, so the returned reference stays valid until the program ends.
    // The lambdas are matched by position and must keep the order that EscapeSources expects.
    static const EscapeSources sources{
        [](int number) { return GetNumberVariable(number); },
        [](int number) { return GetStringVariable(number); },
        [](int number, int value) { SetNumberVariable(number, value); },
        [](int mapId) { Variables.selfVariableMap = mapId; },
        [](EscapeDatabase database, int type) { return DatabaseOf(database).TypeName(type); },
        [](EscapeDatabase database, int type, int data) { return DatabaseOf(database).DataName(type, data, 0); },
        [](int picture) { return PictureFileName(picture); },
        [] { return ExecutionPositionText(); },
        [](std::string line1, std::string line2, std::string line3) {
            ShowErrorPopup(true, std::move(line1), std::move(line2), std::move(line3));
        },
    };
    return sources;
}
