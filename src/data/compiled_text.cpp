#include "data/compiled_text.h"

#include <algorithm>
#include <array>
#include <climits>

#include "data/text_encoding.h"

namespace {

constexpr size_t kCodeCount = 42;  // codes 1..41, index 0 unused

// Layouts by code. The payload is `digits` digit bytes, then the terminator where `terminated`
// is set; the letter spacing (code 7) is the one payload that is a raw byte instead (its length
// byte counts it, its digit count is 0).
constexpr std::array<ControlLayout, kCodeCount> kLayouts = [] {
    std::array<ControlLayout, kCodeCount> t{};
    auto plain = [&t](int code) { t[code] = {2, 0, false}; };
    for (int code : {1, 5, 6, 9, 11, 14, 15, 16, 19, 20, 21, 23, 26, 27, 32, 34, 40, 41}) plain(code);
    t[2] = t[12] = {6, 3, true};
    t[3] = t[4] = t[24] = t[25] = t[29] = t[30] = t[35] = t[38] = t[39] = {5, 2, true};
    t[22] = t[31] = t[33] = t[36] = t[37] = {5, 3, false};
    t[7] = {3, 0, false};
    t[17] = {4, 1, true};
    t[18] = {4, 2, false};
    return t;
}();

// The codes the older form of saves before format 125 knew. Their payloads are those of the
// current form, so an older sequence spans the current length byte's count of bytes. The code-31
// sequence (an icon drawn without smoothing) keeps its code like every other one.
constexpr std::array<bool, kCodeCount> kOlderCodes = [] {
    std::array<bool, kCodeCount> t{};
    for (int code = 1; code <= 32; ++code) t[code] = true;
    for (int code : {8, 10, 13, 28}) t[code] = false;
    return t;
}();

// The escapes that the parameterless codes came from, as CompiledTextToSource writes them back.
constexpr std::array<std::string_view, kCodeCount> kParameterlessSource = [] {
    std::array<std::string_view, kCodeCount> t{};
    t[5] = "\\E";
    t[6] = "\\N";
    t[9] = "\\r[";
    t[11] = "\\<";
    t[14] = "\\.";
    t[15] = "\\!";
    t[16] = "\\^";
    t[19] = "<L>";
    t[20] = "<C>";
    t[21] = "<R>";
    t[23] = "\\img[";
    t[26] = "\\A+";
    t[27] = "\\A-";
    t[32] = "\\>";
    t[34] = "\\imgS[";
    t[40] = "\\sh+";
    t[41] = "\\sh-";
    return t;
}();

// Length bytes of the two sequence kinds that CompiledTextToSource rewrites.
constexpr char kParameterlessLength = 2;
constexpr char kSixByteLength = 5;
constexpr size_t kSixByteSequence = 6;

unsigned char ByteAt(std::string_view text, size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; }

size_t OlderSequenceLength(const std::string& text, size_t at) {
    uint8_t length = OlderFormLength(ByteAt(text, at + 1));
    return length == 0 ? 1 : length;
}

}  // namespace

ControlLayout LayoutOf(TextControlCode code) {
    size_t index = static_cast<size_t>(code);
    return index < kCodeCount ? kLayouts[index] : ControlLayout{};
}

std::string ControlPrefix(TextControlCode code) {
    return {kSequenceMark, static_cast<char>(LayoutOf(code).length), static_cast<char>(code)};
}

std::string EncodeDigits(int value, int count) {
    // Digit bytes are stored in eight bits; the compiler limits its values so that nothing is
    // lost, except for the one-digit font slot, which is stored as the reduced sum on purpose.
    auto digit = [](int group) { return static_cast<char>(static_cast<uint8_t>(group + kDigitOffset)); };
    switch (count) {
        case 1: return {digit(value)};
        case 2: return {digit(value / 64), digit(value % 64)};
        default: return {digit(value >> 12), digit((value >> 6) & 63), digit(value & 63)};
    }
}

int DecodeDigits(std::string_view text, size_t at, int count) {
    if (count < 1 || at > text.size() || text.size() - at < static_cast<size_t>(count)) return 0;
    int value = 0;
    for (int k = 0; k < count; ++k) value = value * 64 + (ByteAt(text, at + k) - kDigitOffset);
    return value;
}

std::string ControlSequence(TextControlCode code, int value) {
    ControlLayout layout = LayoutOf(code);
    std::string sequence = ControlPrefix(code);
    if (layout.digits > 0)
        sequence += EncodeDigits(value, layout.digits);
    else if (layout.length > 2)
        sequence += static_cast<char>(static_cast<uint8_t>(value));  // the raw letter-spacing byte
    if (layout.terminated) sequence += kSequenceMark;
    return sequence;
}

size_t SequenceEnd(std::string_view text, size_t at) {
    size_t end = at + 1 + ByteAt(text, at + 1);
    return std::min(end, text.size());
}

uint8_t OlderFormLength(uint8_t code) { return code < kCodeCount && kOlderCodes[code] ? kLayouts[code].length : 0; }

std::string UpgradeCompiledText(std::string text) {
    if (text.find(kSequenceMark) == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (size_t i = 0; i < text.size();) {
        uint8_t code = ByteAt(text, i + 1);
        uint8_t length = text[i] == kSequenceMark && i + 1 < text.size() ? OlderFormLength(code) : 0;
        if (length == 0) {
            out += text[i++];
            continue;
        }
        // Mark and code gain the length byte between them; the payload follows unchanged.
        out += ControlPrefix(static_cast<TextControlCode>(code));
        size_t end = std::min(text.size(), i + length);
        out.append(text, i + 2, end - (i + 2));
        i = end;
    }
    return out;
}

std::string OlderCompiledTextToUtf8(const std::string& text, const std::string& localeName) {
    return ConvertCompiledTextRuns(text, localeName, OlderSequenceLength);
}

int FindInCompiledText(const std::string& text, const std::string& pattern, int start) {
    if (pattern.empty()) return -1;
    size_t from = start < 0 ? 0 : static_cast<size_t>(start);
    auto result = [](size_t at) { return at > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(at); };
    if (pattern.size() > 3) {
        size_t at = from <= text.size() ? text.find(pattern, from) : std::string::npos;
        return at == std::string::npos ? -1 : result(at);
    }
    const bool skipSequences = pattern[0] != kSequenceMark;
    for (size_t i = from; i < text.size() && text.size() - i >= pattern.size();) {
        if (skipSequences && text[i] == kSequenceMark) {
            i += ByteAt(text, i + 1) + size_t{1};
        } else if (text.compare(i, pattern.size(), pattern) == 0) {
            return result(i);
        } else {
            ++i;
        }
    }
    return -1;
}

std::string CompiledTextToPlain(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != kSequenceMark) {
            const size_t mark = std::min(text.find(kSequenceMark, i), text.size());
            out.append(text, i, mark - i);  // the plain run up to the next sequence, at once
            i = mark;
            continue;
        }
        auto code = static_cast<TextControlCode>(ByteAt(text, i + 2));
        size_t end = SequenceEnd(text, i);
        if (code == TextControlCode::Backslash) {
            out += '\\';
            i += 3;
        } else if (code == TextControlCode::Ruby) {
            // The base text stays, raw; the comma, the ruby text and its bracket go.
            size_t comma = text.find(',', end);
            if (comma == std::string::npos) {
                out.append(text, end);
                break;
            }
            out.append(text, end, comma - end);
            size_t close = text.find(']', comma);
            if (close == std::string::npos) break;
            i = close + 1;
        } else if (code == TextControlCode::Image || code == TextControlCode::ImageSharp) {
            size_t close = text.find(']', end);
            if (close == std::string::npos) break;
            i = close + 1;
        } else {
            i = end;
        }
    }
    return out;
}

std::string CompiledTextToSource(const std::string& text) {
    // One forward pass. For text the compiler wrote it gives what rewriting the first pair
    // "mark, 2" again and again, and then the first pair "mark, 5", would give; unlike such a
    // rewrite it also ends on text that holds a parameterless pair with a code of no escape,
    // which it keeps as it stands.
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (size_t i = 0; i < text.size();) {
        if (text[i] != kSequenceMark) {
            const size_t mark = std::min(text.find(kSequenceMark, i), text.size());
            out.append(text, i, mark - i);  // the plain run up to the next mark, at once
            i = mark;
            continue;
        }
        char next = i + 1 < text.size() ? text[i + 1] : 0;
        if (next != kParameterlessLength && next != kSixByteLength) {
            out += text[i++];
            continue;
        }
        if (next == kSixByteLength) {
            i = std::min(text.size(), i + kSixByteSequence);
            continue;
        }
        if (i + 2 >= text.size()) break;  // the pair ends the text: it goes
        uint8_t code = ByteAt(text, i + 2);
        if (code == 0) {
            i += 2;  // the pair goes, the 0x00 after it stays
        } else if (code == static_cast<uint8_t>(TextControlCode::Backslash)) {
            out += '\\';
            i += 3;
        } else if (code < kCodeCount && !kParameterlessSource[code].empty()) {
            out += kParameterlessSource[code];
            i += 3;
        } else {
            out.append(text, i, 3);
            i += 3;
        }
    }
    return out;
}

std::string CompiledTextToSourceOneLine(const std::string& text) { return ReplaceAll(CompiledTextToSource(text), "\n", "\\n"); }

std::string RestoreBackslashes(const std::string& text) {
    // In two steps, as the debug log has always done it: a plain backslash next to a sequence's
    // bytes can pair up with them in the second step.
    return ReplaceAll(ReplaceAll(text, "\\", std::string(kLiteralBackslash)), std::string(kLiteralBackslash), "\\");
}
