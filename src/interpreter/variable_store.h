// The game's variables: normal variables, the spare-variable series, string variables and the
// self variables of map events (kept per map) and of common events; one instance, Variables.
//
// Every value an event reads or writes is addressed by a variable number (interpreter/
// variable_number.h); the four accessors below route a number to its store: the variables here,
// the numeric system variables and system strings (through the screen state), the properties of
// the map's characters, and the cells of the three databases. Numbers relative to the running
// event (this event's self variables, this common event's, this character's properties) are
// rebased by the interpreter before they get here; the accessors read those bands as empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/system_variables.h"
#include "interpreter/variable_number.h"

struct Database;
struct ScreenState;

struct VariableStore {
    // The screen state whose fields the system variables read and write (a save snapshot aims its
    // copy at its own screen-state part).
    ScreenState* state = nullptr;
    // Map whose map-event self variables the next access addresses; -1 the current map. Every
    // number access below the database bands and every string write puts it back to -1.
    int selfVariableMap = -1;
    // Self variables of map events by map id and event id; each event's vector holds its self
    // variables 0..9 up to the highest one written.
    std::vector<std::vector<std::vector<int32_t>>> mapSelf;
    // Series 0 the normal variables, 1..9 the spare variables.
    std::vector<std::vector<int32_t>> series;
    std::vector<std::string> strings;
    // Per common event its 100 self variables (5..9 unused: those are strings) and its string
    // self variables 5..9 (index n - 5).
    std::vector<std::vector<int32_t>> commonSelf;
    std::vector<std::vector<std::string>> commonSelfStrings;

    // A store sized for the loaded game (Reset), aimed at CurrentScreenState.
    VariableStore();
    // An empty store that reads nothing of the game: the global instance before a game is loaded.
    struct Unsized {};
    explicit VariableStore(Unsized);

    // Empties every area; gives each common event its self variables and sizes the series from
    // the system database (series s holds as many entries as system type 14 + s has data).
    void Reset();
    // The int slot that a compiled command may keep as an operand: a database int cell, a normal
    // or spare variable, or self variable v mod 100 of common event `commonEvent` (for this common
    // event's numbers 1,600,000..1,600,099 that are not strings). Null for every other number and
    // outside the stored sizes.
    int32_t* Locate(int32_t number, int commonEvent);
    // The slot of normal or spare variable `number` (VariableNumber::Normal up to SeriesEnd); null
    // for any other number and beyond the stored ones. Inline: the frequent set-variable shape and
    // every compiled operand of that band come here.
    int32_t* SeriesVariable(int32_t number) {
        // Unsigned, so that numbers below the band wrap to large offsets and one compare refuses both ends.
        const uint32_t offset = static_cast<uint32_t>(number) - static_cast<uint32_t>(VariableNumber::Normal);
        constexpr uint32_t kStride = VariableNumber::SeriesStride;
        size_t s = 0, i = offset;
        // The normal variables, by far the most used, without the division: the slot's address
        // is then ready sooner.
        if (offset >= kStride) {
            if (offset >= static_cast<uint32_t>(VariableNumber::SeriesEnd - VariableNumber::Normal)) return nullptr;
            s = offset / kStride;
            i = offset % kStride;
        }
        if (s >= series.size()) return nullptr;
        std::vector<int32_t>& values = series[s];
        return i < values.size() ? &values[i] : nullptr;
    }
    // Prepares the command lists of every common event for fast dispatch after loading.
    void CompileCommonEventLists();

    // Part C of a save, on SaveDataCursor (the measuring pass included).
    void WriteSave() const;
    // Reads part C into this store; `restoreRandom` also restores the game's random generator
    // (reading into the live store). False for damaged data (the cursor's overrun flag is set).
    bool ReadSave(bool restoreRandom);
};

extern VariableStore Variables;

// The value a variable number addresses (literals, variables, self variables, system variables,
// character properties, database cells). `database` replaces the variable database when given.
int GetNumberVariable(int number, Database* database = nullptr);
void SetNumberVariable(int number, int value, Database* database = nullptr);
// What GetStringVariable gives for a number that holds no text.
inline constexpr const char* kNoTextVariable = "<<ERROR>>";
// The text a variable number addresses; kNoTextVariable where the number holds no text.
std::string GetStringVariable(int number, Database* database = nullptr);
void SetStringVariable(int number, const std::string& text, Database* database = nullptr);
// Whether the number addresses a number (not a text); a database cell only when its field is an
// int field of an existing type.
bool IsNumericVariable(int number);

// The largest type, data and field numbers that a database cell number can hold: the type takes
// the millions, the data the hundreds, the field the last two digits.
inline constexpr int kMaxCellType = 99;
inline constexpr int kMaxCellData = 9999;
inline constexpr int kMaxCellField = 99;
// The variable number of cell (t, d, f) in the band that starts at `base`
// (VariableNumber::UserDatabaseCell and its siblings). False, leaving `number` alone, when a part
// is negative or wider than its digits: such a number would address another cell (a field of 100
// is field 0 of the next entry) or another band (a type of 100 in the user database is a cell of
// the variable database), and a large part would overflow the sum.
bool DatabaseCellNumber(int32_t base, int t, int d, int f, int32_t* number);

// The longest a saved string variable may be, in bytes; a longer text is saved cut to it.
inline constexpr size_t kMaxSavedStringBytes = 32000;
// The length of the longest prefix of compiled text, at most `maxBytes` long, that ends neither
// inside a character nor inside a control sequence.
size_t CompiledTextCut(const std::string& text, size_t maxBytes);
