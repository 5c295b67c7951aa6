// Compiled message text and the escapes it is compiled from: texts as downloads, files, saves and
// string variables may hold them, with stray marks, sequences cut short and lengths that point
// past the end. Every conversion of compiled text runs over the text, and the escape compiler
// compiles it, with the texts that its substitutions insert taken from the input too.
//
// Input: a head byte (bits 0-1 the length of the search pattern less one, bits 2-7 where the
// search starts), then two parts (fuzz::SplitInput): the text, and the text every substitution
// (string variable, database name, picture text) inserts.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/compiled_text.h"
#include "fuzz/fuzz_target.h"
#include "support/compiled_text_writer.h"
#include "text/escape_compiler.h"

namespace {

constexpr int kMapEvent = 7;
constexpr int kCommonEvent = 3;
constexpr int kMap = 12;
// The code page of older saves that are not UTF-8.
constexpr const char* kJapaneseLocale = "jpn_jpn.932";

fuzz::Seed Seed(uint8_t head, const std::string& text, const std::string& inserted, bool valid = true) {
    fuzz::Bytes bytes{head};
    const fuzz::Bytes joined = fuzz::JoinInput(fuzz::AsBytes(text), fuzz::AsBytes(inserted));
    bytes.insert(bytes.end(), joined.begin(), joined.end());
    return fuzz::Seed(bytes, valid);
}

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport::compiled;
    const std::string formatted = Color(2) + "勇者" + Color(0) + "は" + Pause() + "\n" + Icon(5) + Ruby("漢字", "かんじ") +
                                  Image("<CUT/X0-16/Y0-16>a.png") + Backslash() + FontSize(30) + AlignCenter() +
                                  MoveX(-4) + EdgeColor(-1) + LetterSpacing(5) + LineSpacing(3) + Speed(60) +
                                  WaitKey() + AutoClose();
    return {
        Seed(0x01, formatted, ""),
        Seed(0x06, "Hello \\v[0] \\s[1] \\self[2] \\cself[5] \\sys[9] \\sysS[3]", "\\c[2]x"),
        Seed(0x02, "\\c[3]\\f[20]\\m[40]\\E\\N\\-[2]\\r[漢字,かんじ]\\>\\<\\sp[5]\\.\\!\\^\\space[4]<L><C><R>",
             ""),
        Seed(0x03, "\\i[12]\\iS[3]\\img[a.png]\\imgS[<DIV/X3/Y2/5>d.png]\\mx[-5]\\my[5]\\A+\\A-\\ax[1]\\ay[2]",
             ""),
        Seed(0x00, "\\cE[1]\\wE[2]\\cS[3]\\isize[50]\\bx[4]\\f+[2]\\sh+\\sh-\\pic[3]\\\\ \\udb[1:2:3] \\cdb[0:0:0]",
             "\\sdb[1:1:1]\\v[2]"),
        Seed(0x04, "@12\nrest\r\nline", ""),
        // Sequences of the older form (no length byte), as saves before format 125 hold them.
        Seed(0x00, std::string("\x01\x02\x0e\x0e\x11\x01", 6) + "old" + std::string("\x01\x0e", 2), "", false),
        // A sequence cut short: its length runs past the end.
        Seed(0x00, std::string("A").append(Color(2), 0, 4), "", false),
    };
}

// Whether every control sequence of the text lies within it, as the compiler writes them: a
// length byte after each mark, counting itself and the code at least, and no further than the end.
bool SequencesAreWhole(const std::string& text) {
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != kSequenceMark) continue;
        if (at + 1 >= text.size()) return false;
        const size_t length = static_cast<unsigned char>(text[at + 1]);
        if (length < 2 || at + length + 1 > text.size()) return false;
        at += length;
    }
    return true;
}

EscapeSources InsertingSources(const std::string& inserted) {
    return {
        [](int n) { return n % 1000; },
        [inserted](int) { return inserted; },
        [](int, int) {},
        [](int) {},
        [inserted](EscapeDatabase, int) { return inserted; },
        [inserted](EscapeDatabase, int, int) { return inserted; },
        [inserted](int) { return inserted; },
        [] { return std::string("position"); },
        [](std::string, std::string, std::string) {},
    };
}

}  // namespace

FUZZ_TARGET(compiled_text, Seeds) {
    if (size < 1) return false;
    const uint8_t head = data[0];
    const auto [textBytes, insertedBytes] = fuzz::SplitInput(data + 1, size - 1);
    const std::string text(textBytes.begin(), textBytes.end());
    const std::string inserted(insertedBytes.begin(), insertedBytes.end());

    // The conversions of compiled text.
    const size_t patternLength = std::min<size_t>((head & 3) + 1, text.size());
    FindInCompiledText(text, text.substr(0, patternLength), head >> 2);
    FindInCompiledText(text, std::string(1, kSequenceMark), 0);
    CompiledTextToPlain(text);
    CompiledTextToSource(text);
    CompiledTextToSourceOneLine(text);
    RestoreBackslashes(text);
    for (size_t at = 0; at < text.size(); at = SequenceEnd(text, at)) DecodeDigits(text, at + 3, 3);
    const std::string upgraded = UpgradeCompiledText(text);
    // A text without any mark has nothing to upgrade.
    if (text.find(kSequenceMark) == std::string::npos && upgraded != text) std::abort();
    UpgradeCompiledText(OlderCompiledTextToUtf8(text, kJapaneseLocale));

    // The escape compiler, in both modes, and what it makes of its own result.
    const EscapeSources sources = InsertingSources(inserted);
    std::vector<MessageTokenKind> kinds;
    std::vector<int32_t> positions;
    TokenizeMessageText(text, kinds, positions, false);
    const std::string prefix = "<", suffix = ">";
    CompileMessageText(kMapEvent, kCommonEvent, kMap, true, true, &prefix, &suffix, false, text, sources);
    const std::string compiled =
        CompileMessageText(kMapEvent, kCommonEvent, kMap, false, false, nullptr, nullptr, (head & 4) != 0, text, sources);
    CompiledTextToPlain(compiled);
    CompiledTextToSource(compiled);
    return SequencesAreWhole(text);
}
