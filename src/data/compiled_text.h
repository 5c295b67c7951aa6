// Message text in its compiled form: plain text (UTF-8, or the game's code page inside data and
// saves that are not UTF-8) in which every formatting escape has become a control sequence.
//
// A control sequence is the mark 0x01, a length byte L (the bytes that follow the mark: L itself,
// the code and the payload), a TextControlCode and a payload; it occupies L + 1 bytes. Numbers in
// a payload are one, two or three digit bytes (a group of the value's bits plus 14, read back
// unsigned); some payloads end with a terminator byte 0x01, which a reader that steps by L never
// takes for a mark. Compiled text is an ordinary byte string that may hold 0x00 inside payloads:
// it is always handled by its length, never as a C string.
//
// Every walk over compiled text moves forward by at least one byte and stops at the end of the
// string, whatever the bytes: texts that never passed the compiler (downloads, files) may hold
// stray marks or sequences cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class TextControlCode : uint8_t {
    Backslash = 1,
    Color = 2,
    FontSize = 3,
    LineHeight = 4,
    EdgeOn = 5,
    EdgeOff = 6,
    LetterSpacing = 7,
    Reserved8 = 8,
    Ruby = 9,
    Reserved10 = 10,
    InstantEnd = 11,
    Speed = 12,
    Reserved13 = 13,
    Pause = 14,
    WaitKey = 15,
    AutoClose = 16,
    FontSlot = 17,
    LineSpacing = 18,
    AlignLeft = 19,
    AlignCenter = 20,
    AlignRight = 21,
    Icon = 22,
    Image = 23,
    MoveX = 24,
    MoveY = 25,
    AntialiasOn = 26,
    AntialiasOff = 27,
    Reserved28 = 28,
    PosX = 29,
    PosY = 30,
    IconSharp = 31,
    InstantBegin = 32,
    EdgeColor = 33,
    ImageSharp = 34,
    EdgeWidth = 35,
    ShadowColor = 36,
    ImageScale = 37,
    LineStartX = 38,
    FontSizeAdd = 39,
    ShadowOn = 40,
    ShadowOff = 41,
};

// The byte that starts every control sequence, and the terminator that ends some payloads.
inline constexpr char kSequenceMark = 0x01;
// Added to every group of bits that a digit byte holds.
inline constexpr int kDigitOffset = 14;
// Offsets added before a value that may be negative is stored: pen moves and positions, the
// line start and the relative font size (stored 0..10000); line spacing (0..2000); letter
// spacing (20..220); outline and shadow colours (so that -1, the default, is stored as 0).
inline constexpr int kPenOffset = 5000;
inline constexpr int kLineSpacingOffset = 1000;
inline constexpr int kLetterSpacingOffset = 120;
inline constexpr int kColorIndexOffset = 1;
// A backslash that is text, not the start of an escape.
inline constexpr std::string_view kLiteralBackslash{"\x01\x02\x01", 3};

// Save data of format versions below this holds compiled text of the older form, whose
// sequences have no length byte: 0x01, the code, then the payload of the current form.
inline constexpr int32_t kLengthByteSaveFormat = 125;

// How the compiler writes a code: its length byte, the digit bytes of its number and whether a
// terminator follows them. Codes that are never written (the reserved ones) have length 0.
struct ControlLayout {
    uint8_t length = 0;
    uint8_t digits = 0;
    bool terminated = false;
};
ControlLayout LayoutOf(TextControlCode code);

// The three bytes mark, length byte, code that start every sequence of the code.
std::string ControlPrefix(TextControlCode code);
// The whole sequence of a code with a number: the prefix, `value` (offset already added) as the
// layout's digit bytes, and the terminator where the layout has one. A one-digit value is not
// limited: its byte is the sum reduced to eight bits.
std::string ControlSequence(TextControlCode code, int value);
// `value` as `count` (1 to 3) digit bytes.
std::string EncodeDigits(int value, int count);
// The value of the `count` digit bytes at `at`, read unsigned; 0 when they run past the text.
int DecodeDigits(std::string_view text, size_t at, int count);

// The index after the sequence whose mark is at `at`: at + L + 1, at most the text's length and
// at least at + 1 (a mark without a length byte is one byte).
size_t SequenceEnd(std::string_view text, size_t at);

// The length byte that the current form gives the sequence of an older-form code, or 0 for a code
// the older form did not have. An older sequence spans that many bytes (mark, code, payload).
uint8_t OlderFormLength(uint8_t code);
// Rewrites compiled text of the older form (saves before format 125) into the current form. A
// text without any mark comes back unchanged; codes the older form did not have are left alone.
std::string UpgradeCompiledText(std::string text);
// Converts older-form compiled text in a code page to UTF-8, copying its sequences unchanged, so
// that UpgradeCompiledText can follow. Save readers convert texts of older saves through this: the
// current form's conversion would take older codes for length bytes and convert payload bytes.
std::string OlderCompiledTextToUtf8(const std::string& text, const std::string& localeName);

// The six conversions below read a text without changing it and keep no state.

// The byte offset of the first match of `pattern` at or after `start`, or -1. Patterns of one to
// three bytes skip control sequences unless they begin with the mark themselves; longer patterns
// are matched against the raw bytes. An empty pattern matches nowhere.
int FindInCompiledText(const std::string& text, const std::string& pattern, int start);
// The text without formatting: literal backslashes become "\", ruby keeps its base text, inline
// images lose their file name, every other sequence disappears.
std::string CompiledTextToPlain(const std::string& text);
// The text with its parameterless sequences written back as escapes and its six-byte sequences
// removed; sequences of other lengths stay as bytes. A literal backslash comes back as one "\".
std::string CompiledTextToSource(const std::string& text);
// CompiledTextToSource with every line feed written as the two characters "\" and "n".
std::string CompiledTextToSourceOneLine(const std::string& text);
// Every literal-backslash sequence written as one "\" (plain backslashes stay).
std::string RestoreBackslashes(const std::string& text);
