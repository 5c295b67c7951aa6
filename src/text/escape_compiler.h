// The escape compiler: turns a text as a game's author wrote it into compiled text (see
// compiled_text.h). Substitution escapes (variables, strings, self and system variables, database
// names and cells, picture texts) are replaced by the text they stand for; every formatting escape
// (colours, fonts, sizes, alignment, icons, images, feed control, outline, shadow) becomes its
// control sequence.
//
// Main thread only. Compiling reads and writes the variable store, reads the databases and the
// pictures and shows error popups, none of which take a lock. A download whose result goes into a
// string variable hands the received text to the main thread, which compiles it when it polls the
// download.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What TokenizeMessageText finds. Kinds 10 to 52 are substitutions, the others formatting.
enum class MessageTokenKind : int32_t {
    Backslash = 1,          // "\\"
    LoneBackslash = 2,      // a backslash that starts no escape
    Variable = 10,          // "\v["
    SpareVariable1 = 11,    // "\v1[" .. "\v9[" are 11 .. 19
    SpareVariable9 = 19,
    StringVariable = 20,    // "\s["
    SelfVariable = 30,      // "\self["
    CommonSelfVariable = 31,  // "\cself["
    SystemVariable = 40,    // "\sys["
    SystemString = 41,      // "\sysS["
    UserDatabase = 50,      // "\udb["
    VariableDatabase = 51,  // "\cdb["
    SystemDatabase = 52,    // "\sdb["
    CarriageReturn = 100,
    Color = 101,            // "\c["
    FontSlot = 102,         // "\font["
    FontSize = 103,         // "\f["
    LineHeight = 104,       // "\m["
    EdgeOn = 105,           // "\E"
    EdgeOff = 106,          // "\N"
    LetterSpacing = 107,    // "\-["
    Ruby = 108,             // "\r["
    InstantBegin = 112,     // "\>"
    InstantEnd = 113,       // "\<"
    Speed = 114,            // "\sp["
    Pause = 116,            // "\."
    WaitKey = 117,          // "\!"
    AutoClose = 120,        // "\^"
    LineSpacing = 122,      // "\space["
    AlignLeft = 123,        // "<L>"
    AlignCenter = 124,      // "<C>"
    AlignRight = 125,       // "<R>"
    Icon = 126,             // "\i["
    Image = 127,            // "\img["
    MoveX = 130,            // "\mx["
    MoveY = 131,            // "\my["
    AntialiasOn = 132,      // "\A+"
    AntialiasOff = 133,     // "\A-"
    PosX = 135,             // "\ax["
    PosY = 136,             // "\ay["
    IconSharp = 137,        // "\iS["
    EdgeColor = 141,        // "\cE["
    ImageSharp = 142,       // "\imgS["
    EdgeWidth = 143,        // "\wE["
    ShadowColor = 144,      // "\cS["
    ImageScale = 145,       // "\isize["
    LineStartX = 146,       // "\bx["
    FontSizeAdd = 147,      // "\f+["
    ShadowOn = 148,         // "\sh+"
    ShadowOff = 149,        // "\sh-"
    PictureText = 150,      // "\pic["
};

// The three databases as the database escapes name them.
enum class EscapeDatabase { User, Variable, System };

// Everything the compiler reads or changes outside the text. The interpreter's GameEscapeSources()
// (interpreter/escape_sources.h) reaches the live game; tests pass their own.
struct EscapeSources {
    // The number and the text a variable number addresses.
    std::function<int(int number)> readNumber;
    std::function<std::string(int number)> readString;
    // Stores a number (the leading "@" line's value into system variable 0).
    std::function<void(int number, int value)> writeNumber;
    // Makes the next self-variable read address the map-event self variables of `mapId`.
    std::function<void(int mapId)> selectSelfVariableMap;
    // A database's type name, and the name of one data entry of a type.
    std::function<std::string(EscapeDatabase database, int type)> typeName;
    std::function<std::string(EscapeDatabase database, int type, int data)> dataName;
    // The image name of picture n, a string picture's text, or "<<NotFound>>".
    std::function<std::string(int picture)> pictureText;
    // The running command's position, a line of error messages.
    std::function<std::string()> positionText;
    // Shows one error (three lines) and lets compilation go on.
    std::function<void(std::string line1, std::string line2, std::string line3)> showError;
};

// Appends one kind and one position (the byte offset of its backslash, "<" or carriage return) per
// escape of `text`, in text order. With `substitutionOnly` only the substitution kinds 10 to 52
// are listed. Control sequences already in the text are stepped over.
void TokenizeMessageText(const std::string& text, std::vector<MessageTokenKind>& kinds,
                         std::vector<int32_t>& positions, bool substitutionOnly);

// The longest text a compilation makes, as long as the longest text a download or a file read
// gives: an insertion or sequence that would make the text longer leaves its escape's place empty.
inline constexpr size_t kMaxCompiledTextBytes = size_t{64} << 20;

// What the substitutions of one compilation may insert in all, over both passes: as much as the
// longest text. Every inserted byte counts, also one taken out again: an escape whose "]" lies in
// a later insertion takes that insertion out, so the longest text alone bounds the result, not
// the copying that leads to it, and a few kilobytes in a string variable could make one
// compilation copy hundreds of megabytes. What stays in the text never passes the longest text,
// so the budget never cuts a copy or an append whose result fits, while what escapes take out
// again costs a few hundredths of a second at most. Once an insertion would pass the budget, its
// escape's place is left empty and every later substitution of the compilation is removed
// unread, as when the text reaches its longest length.
inline constexpr size_t kMaxInsertedTextBytes = kMaxCompiledTextBytes;

// What the first pass may insert of the bytes that start an escape ("\\", "<" and the carriage
// return) when the text holds a database escape, which may ask for a second pass. That pass
// tokenizes and expands everything the first pass inserted once more, and its work grows with
// the escapes it finds, not with the bytes between them: substitutions that insert substitutions
// multiply, and 10 KB of escapes that each insert the same 10 KB would make the second pass
// expand millions of them. A million and a half (some 8 MiB of the shortest substitutions) keeps
// such a text to a few tenths of a second at most, while a copy of plain text, however long, is
// never cut by it. What the second pass inserts counts against kMaxInsertedTextBytes only.
inline constexpr size_t kMaxReexpandedEscapeMarks = 1'500'000;

// Compiles `text` for the running map event `mapEventId` (its self variables on map `mapId`) and
// common event `commonEventId`. `substitutionOnly` expands substitutions alone and leaves every
// formatting escape, "\\", "\pic[" and carriage return as typed. `wrap` puts *prefix before and
// *suffix after the text first (a null pointer adds nothing). `readLeadingNumber` takes a first
// line of "@" and digits as the value of system variable 0 and removes it. A database escape
// that inserts a name or a text lets the whole text be compiled once more, at most twice in all.
std::string CompileMessageText(int mapEventId, int commonEventId, int mapId, bool substitutionOnly, bool wrap,
                               const std::string* prefix, const std::string* suffix, bool readLeadingNumber,
                               std::string text, const EscapeSources& sources);
