// Variable numbers: every value an event reads or writes is addressed by one signed 32-bit number,
// and the band it falls in says where the value lives. The constants below are the first number of
// each band (and the bases of the arithmetic that splits a number into its parts).
#pragma once

#include <cstdint>

namespace VariableNumber {

// Below this a number is a literal: it stands for itself.
inline constexpr int32_t LiteralEnd = 1000000;
// 1,000,000 + event x 10 + n: self variable n (0..9) of a map event, on the self-variable map.
inline constexpr int32_t MapSelf = 1000000;
// 1,100,000 + n: this event's self variable n (rebased by the interpreter).
inline constexpr int32_t ThisEventSelf = 1100000;
// The old form of common-event self variables, refused with a message.
inline constexpr int32_t OldCommonSelf = 1500000;
// 1,600,000 + n: this common event's self variable n (rebased by the interpreter).
inline constexpr int32_t ThisCommonSelf = 1600000;
inline constexpr int32_t ThisCommonSelfEnd = 1700000;
// 2,000,000 + s x 100,000 + i: entry i of series s (0 the normal variables, 1..9 the spare ones).
inline constexpr int32_t Normal = 2000000;
inline constexpr int32_t SeriesStride = 100000;
inline constexpr int32_t SeriesEnd = 3000000;
// 3,000,000 + i: string variable i.
inline constexpr int32_t String = 3000000;
inline constexpr int32_t StringEnd = 4000000;
// 8,000,000 + n: a random number from 0 to n.
inline constexpr int32_t Random = 8000000;
inline constexpr int32_t RandomEnd = 9000000;
// 9,000,000 + n: numeric system variable n.
inline constexpr int32_t System = 9000000;
// 9,100,000 + e x 10 + p: property p of map event e.
inline constexpr int32_t EventProperty = 9100000;
// 9,180,000 + m x 10 + p: property p of party member m (0 the player, 1..5 the followers).
inline constexpr int32_t PartyProperty = 9180000;
// 9,190,000 + p: property p of this event (rebased by the interpreter).
inline constexpr int32_t ThisCharacterProperty = 9190000;
inline constexpr int32_t ThisCharacterPropertyEnd = 9200000;
// 9,900,000 + n: system string n.
inline constexpr int32_t SystemString = 9900000;
inline constexpr int32_t SystemStringEnd = 10000000;
// 15,000,000 + c x 100 + n: self variable n (0..99; 5..9 are strings) of common event c.
inline constexpr int32_t CommonSelf = 15000000;
inline constexpr int32_t CommonSelfEnd = 16000000;
// Database cells: base + t x 1,000,000 + d x 100 + f, t type, d data, f field.
inline constexpr int32_t UserDatabaseCell = 1000000000;
inline constexpr int32_t VariableDatabaseCell = 1100000000;
inline constexpr int32_t UnusedDatabaseBand = 1200000000;
inline constexpr int32_t SystemDatabaseCell = 1300000000;
inline constexpr int32_t DatabaseCellsEnd = 1400000000;

// Self variables per map event and per common event; the string slots of a common event.
inline constexpr int MapSelfCount = 10;
inline constexpr int CommonSelfCount = 100;
inline constexpr int CommonSelfStringFirst = 5;
inline constexpr int CommonSelfStringCount = 5;
// Character properties per character; property 9 is the graphic file (a string).
inline constexpr int PropertyCount = 10;
inline constexpr int GraphicProperty = 9;
// The spare-variable series and the normal variables together.
inline constexpr int SeriesCount = 10;

// Whether n (0..99) is one of a common event's string self variables.
inline constexpr bool IsCommonSelfString(int n) {
    return n >= CommonSelfStringFirst && n < CommonSelfStringFirst + CommonSelfStringCount;
}

}  // namespace VariableNumber
