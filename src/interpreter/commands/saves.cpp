#include "interpreter/commands/saves.h"

#include <string>

#include "catalogue/message_catalogue.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "interpreter/command_arguments.h"
#include "interpreter/execution_position.h"
#include "interpreter/variable_store.h"
#include "pictures/screen_state.h"
#include "save/save_manager.h"
#include "shell/error_popup.h"
#include "shell/frame_update.h"
#include "text/compiled_text.h"

namespace {

// Int argument 1 of the save/load command.
constexpr int kSave = 0;
constexpr int kLoad = 1;
constexpr int kLoadReplay = 2;
// Bit 0 of int argument 4 of the save-data commands: argument 3 names a variable that holds the
// number of the variable inside the save.
constexpr int kSaveVariableFromVariable = 0x1;
// Argument 4 exists in commands of at least five int arguments (the code included).
constexpr size_t kArgumentsWithOptions = 5;

// The save file an argument names: a slot, or (slot 0) the text of a string variable.
struct SaveFileChoice {
    int slot = 0;
    std::string name = kDefaultSaveName;
};

// A string variable's text as a file name: compiled literal backslashes and doubled backslashes
// become single ones.
std::string FileNameFromText(const std::string& text) {
    return ReplaceAll(RestoreBackslashes(text), "\\\\", "\\");
}

// An event may name files inside the game folder only; false (reported) for any other.
bool SafeFile(const SaveFileChoice& choice) {
    if (IsSafeRelativePath(choice.name)) return true;
    ShowErrorPopup(true,
                   GetLocalizedText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                   choice.name, ExecutionPositionText());
    return false;
}

int IntArgument(const EventCommand& command, size_t index) {
    return index < command.arguments.size() ? command.arguments[index] : 0;
}

// What the save-data commands address: the file (int argument 2: a string variable names a file,
// anything else a slot) and the variable inside it (int argument 3, or the value of the variable
// it names when bit 0 of int argument 4 says so).
struct SaveDataTarget {
    SaveFileChoice file;
    int variable = 0;
};

SaveDataTarget ChooseSaveData(EventInterpreter& self, const EventCommand& command) {
    SaveDataTarget target;
    const int fileArgument = IntArgument(command, 2);
    if (IsNumericVariable(fileArgument))
        target.file.slot = self.ResolveNumberArg(fileArgument);
    else
        target.file.name = FileNameFromText(self.ResolveStringArg(fileArgument));
    target.variable = IntArgument(command, 3);
    if (IntArgumentCount(command) >= kArgumentsWithOptions &&
        (IntArgument(command, 4) & kSaveVariableFromVariable) != 0)
        target.variable = self.ResolveNumberArg(target.variable);
    return target;
}

}  // namespace

bool CmdSaveLoad(EventInterpreter& self, const EventCommand& command) {
    FlushDirtySaves();
    // The save/load command takes any argument that holds a text as a file name.
    const int fileArgument = IntArgument(command, 2);
    SaveFileChoice file;
    if (const std::string text = self.ResolveStringArg(fileArgument); text != kNoTextVariable)
        file.name = FileNameFromText(text);
    else
        file.slot = self.ResolveNumberArg(fileArgument);
    if (!SafeFile(file)) return true;
    switch (IntArgument(command, 1)) {
        case kSave:
            CurrentScreenState.StoreKeyEnables();
            TheSaveManager.Save(file.slot, file.name);
            break;
        case kLoad:
            // The parallel interpreters live in the state that a load replaces.
            if (self.isParallel >= 1) {
                ShowErrorPopup(true,
                               GetLocalizedText(
                                   u"【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"),
                               ExecutionPositionText(), "");
                break;
            }
            // The verified save replaces the game where the frame update stops early, once this
            // interpreter and its callers have returned; the screen transition starts there.
            if (TheSaveManager.Load(file.slot, true, false, file.name)) AbortFrameUpdate = 1;
            break;
        case kLoadReplay:
            if (TheSaveManager.Load(file.slot, false, true, file.name)) AbortFrameUpdate = 1;
            break;
        default:
            break;
    }
    return true;
}

bool CmdReadSaveData(EventInterpreter& self, const EventCommand& command) {
    const SaveDataTarget save = ChooseSaveData(self, command);
    if (!SafeFile(save.file)) return true;
    const int target = IntArgument(command, 1);
    if (IsNumericVariable(target))
        self.StoreNumber(target, ReadSavedIntVariable(save.file.slot, save.variable, save.file.name));
    else
        self.StoreString(target, ReadSavedStringVariable(save.file.slot, save.variable, save.file.name));
    return true;
}

bool CmdWriteSaveData(EventInterpreter& self, const EventCommand& command) {
    const SaveDataTarget save = ChooseSaveData(self, command);
    if (!SafeFile(save.file)) return true;
    const int value = IntArgument(command, 1);
    if (IsNumericVariable(value))
        WriteSavedIntVariable(save.file.slot, save.variable, self.ResolveNumberArg(value), save.file.name);
    else
        WriteSavedStringVariable(save.file.slot, save.variable, self.ResolveStringArg(value), save.file.name);
    return true;
}
