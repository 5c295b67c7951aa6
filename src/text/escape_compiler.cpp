#include "text/escape_compiler.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <thread>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "core/run_values.h"
#include "core/running_position.h"
#include "data/compiled_text.h"
#include "platform/crt.h"
#include "platform/font.h"

namespace {

using Kind = MessageTokenKind;

// The variable numbers the substitution escapes address (see the variable store).
constexpr int64_t kMapSelfBase = 1000000;  // + map event x 10 + n
constexpr int64_t kMapSelfStride = 10;
constexpr int64_t kNormalBase = 2000000;  // + n; spare series k: + 100000 x k
constexpr int64_t kSpareSeriesStride = 100000;
constexpr int64_t kStringBase = 3000000;
constexpr int64_t kSystemBase = 9000000;
constexpr int64_t kSystemStringBase = 9900000;
constexpr int64_t kCommonSelfBase = 15000000;  // + common event x 100 + n
constexpr int64_t kCommonSelfStride = 100;
// Common-event self variables 5 to 9 hold texts.
constexpr int kFirstCommonSelfString = 5;
constexpr int kLastCommonSelfString = 9;
// Database cells: ((base + type) x 10000 + data) x 100 + field, that is base x 1,000,000 +
// type x 1,000,000 + data x 100 + field; each database owns 100,000,000 numbers.
constexpr int64_t kUserDatabaseBase = 1000;
constexpr int64_t kVariableDatabaseBase = 1100;
constexpr int64_t kSystemDatabaseBase = 1300;
constexpr int64_t kDatabaseCellsPerBase = 1000000;
constexpr int64_t kDatabaseCellSpan = 100000000;
// What a string read of a number field gives.
constexpr std::string_view kNotAString = "<<ERROR>>";
// The longest leading "@" line (characters between the "@" and the line feed) read as a number.
constexpr size_t kMaxLeadingNumberLength = 9;
// Passes over the text: one, and a second when a database escape inserted a name or a text.
constexpr int kMaxPasses = 2;

// One escape as it is written. `text` is the whole escape up to and including its last
// character ("[" for the escapes with a number or an argument). `missingBracket` is the message
// key for a missing "]" (null for the parameterless escapes, which need none).
struct EscapeRule {
    Kind kind;
    std::string_view text;
    const char16_t* missingBracket;
    TextControlCode code;
    // "\v[" and "\pic[" are recognised only when one more byte follows their "[".
    bool needsByteAfter = false;
};

constexpr TextControlCode kNoCode = TextControlCode::Reserved8;

// Each entry differs from every other before its end, so at most one matches at a position.
constexpr std::array kEscapes = {
    EscapeRule{Kind::Variable, "\\v[", u"エラー：\\v[の「]」が見つかりません", kNoCode, true},
    EscapeRule{Kind(11), "\\v1[", u"エラー：\\v?の「]」が見つかりません", kNoCode},
    EscapeRule{Kind(12), "\\v2[", u"エラー：\\v?の「]」が見つかりません", kNoCode},
    EscapeRule{Kind(13), "\\v3[", u"エラー：\\v?の「]」が見つかりません", kNoCode},
    EscapeRule{Kind(14), "\\v4[", u"エラー：\\v?の「]」が見つかりません", kNoCode},
    EscapeRule{Kind(15), "\\v5[", u"エラー：\\v?の「]」が見つかりません", kNoCode},
    EscapeRule{Kind(16), "\\v6[", u"エラー：\\v?の「]」が見つかりません", kNoCode},
    EscapeRule{Kind(17), "\\v7[", u"エラー：\\v?の「]」が見つかりません", kNoCode},
    EscapeRule{Kind(18), "\\v8[", u"エラー：\\v?の「]」が見つかりません", kNoCode},
    EscapeRule{Kind(19), "\\v9[", u"エラー：\\v?の「]」が見つかりません", kNoCode},
    EscapeRule{Kind::StringVariable, "\\s[", u"エラー：\\sの「]」が見つかりません", kNoCode},
    EscapeRule{Kind::SelfVariable, "\\self[", u"エラー：\\selfの「]」が見つかりません", kNoCode},
    EscapeRule{Kind::CommonSelfVariable, "\\cself[", u"エラー：\\cselfの「]」が見つかりません", kNoCode},
    EscapeRule{Kind::SystemVariable, "\\sys[", u"エラー：\\sysの「]」が見つかりません", kNoCode},
    EscapeRule{Kind::SystemString, "\\sysS[", u"エラー：\\sysSの「]」が見つかりません", kNoCode},
    EscapeRule{Kind::UserDatabase, "\\udb[", u"エラー：\\?dbの「]」が見つかりません", kNoCode},
    EscapeRule{Kind::VariableDatabase, "\\cdb[", u"エラー：\\?dbの「]」が見つかりません", kNoCode},
    EscapeRule{Kind::SystemDatabase, "\\sdb[", u"エラー：\\?dbの「]」が見つかりません", kNoCode},
    EscapeRule{Kind::PictureText, "\\pic[", u"エラー：\\pic[の「]」が見つかりません", kNoCode, true},
    EscapeRule{Kind::Color, "\\c[", u"エラー：\\cの「]」が見つかりません", TextControlCode::Color},
    EscapeRule{Kind::FontSlot, "\\font[", u"エラー：\\fontの「]」が見つかりません", TextControlCode::FontSlot},
    EscapeRule{Kind::FontSize, "\\f[", u"エラー：\\fの「]」が見つかりません", TextControlCode::FontSize},
    EscapeRule{Kind::LineHeight, "\\m[", u"エラー：\\mの「]」が見つかりません", TextControlCode::LineHeight},
    EscapeRule{Kind::LetterSpacing, "\\-[", u"エラー：\\-の「]」が見つかりません", TextControlCode::LetterSpacing},
    EscapeRule{Kind::Speed, "\\sp[", u"エラー：\\spの「]」が見つかりません", TextControlCode::Speed},
    EscapeRule{Kind::LineSpacing, "\\space[", u"エラー：\\spaceの「]」が見つかりません", TextControlCode::LineSpacing},
    EscapeRule{Kind::Icon, "\\i[", u"エラー：\\iの「]」が見つかりません", TextControlCode::Icon},
    EscapeRule{Kind::MoveX, "\\mx[", u"エラー：\\mxの「]」が見つかりません", TextControlCode::MoveX},
    EscapeRule{Kind::MoveY, "\\my[", u"エラー：\\myの「]」が見つかりません", TextControlCode::MoveY},
    EscapeRule{Kind::PosX, "\\ax[", u"エラー：\\axの「]」が見つかりません", TextControlCode::PosX},
    EscapeRule{Kind::PosY, "\\ay[", u"エラー：\\ayの「]」が見つかりません", TextControlCode::PosY},
    EscapeRule{Kind::IconSharp, "\\iS[", u"エラー：\\iの「]」が見つかりません", TextControlCode::IconSharp},
    EscapeRule{Kind::EdgeColor, "\\cE[", u"エラー：\\cE[の「]」が見つかりません", TextControlCode::EdgeColor},
    EscapeRule{Kind::EdgeWidth, "\\wE[", u"エラー：\\wE[の「]」が見つかりません", TextControlCode::EdgeWidth},
    EscapeRule{Kind::ShadowColor, "\\cS[", u"エラー：\\cS[の「]」が見つかりません", TextControlCode::ShadowColor},
    EscapeRule{Kind::ImageScale, "\\isize[", u"エラー：\\isize[の「]」が見つかりません", TextControlCode::ImageScale},
    EscapeRule{Kind::LineStartX, "\\bx[", u"エラー：\\bx[の「]」が見つかりません", TextControlCode::LineStartX},
    EscapeRule{Kind::FontSizeAdd, "\\f+[", u"エラー：\\f+[の「]」が見つかりません", TextControlCode::FontSizeAdd},
    EscapeRule{Kind::EdgeOn, "\\E", nullptr, TextControlCode::EdgeOn},
    EscapeRule{Kind::EdgeOff, "\\N", nullptr, TextControlCode::EdgeOff},
    EscapeRule{Kind::Ruby, "\\r[", nullptr, TextControlCode::Ruby},
    EscapeRule{Kind::InstantBegin, "\\>", nullptr, TextControlCode::InstantBegin},
    EscapeRule{Kind::InstantEnd, "\\<", nullptr, TextControlCode::InstantEnd},
    EscapeRule{Kind::Pause, "\\.", nullptr, TextControlCode::Pause},
    EscapeRule{Kind::WaitKey, "\\!", nullptr, TextControlCode::WaitKey},
    EscapeRule{Kind::AutoClose, "\\^", nullptr, TextControlCode::AutoClose},
    EscapeRule{Kind::Image, "\\img[", nullptr, TextControlCode::Image},
    EscapeRule{Kind::ImageSharp, "\\imgS[", nullptr, TextControlCode::ImageSharp},
    EscapeRule{Kind::AntialiasOn, "\\A+", nullptr, TextControlCode::AntialiasOn},
    EscapeRule{Kind::AntialiasOff, "\\A-", nullptr, TextControlCode::AntialiasOff},
    EscapeRule{Kind::ShadowOn, "\\sh+", nullptr, TextControlCode::ShadowOn},
    EscapeRule{Kind::ShadowOff, "\\sh-", nullptr, TextControlCode::ShadowOff},
    EscapeRule{Kind::AlignLeft, "<L>", nullptr, TextControlCode::AlignLeft},
    EscapeRule{Kind::AlignCenter, "<C>", nullptr, TextControlCode::AlignCenter},
    EscapeRule{Kind::AlignRight, "<R>", nullptr, TextControlCode::AlignRight},
};

const EscapeRule* RuleOf(Kind kind) {
    for (const EscapeRule& rule : kEscapes)
        if (rule.kind == kind) return &rule;
    return nullptr;
}

bool IsSubstitution(Kind kind) { return kind >= Kind::Variable && kind <= Kind::SystemDatabase; }

bool IsDatabase(Kind kind) { return kind >= Kind::UserDatabase && kind <= Kind::SystemDatabase; }

int ClampToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

std::string Localized(const char16_t* key) { return GetLocalizedText(key); }

// The text being compiled, as a gap buffer whose gap sits at the token being applied. Tokens are
// applied from the last to the first and each edits the text only from its own position on, so
// the gap only ever moves towards the start: a long text with many escapes (a downloaded text)
// costs one pass of moves instead of a move of its whole tail per escape. The gap's bytes are
// never read, so a grown buffer is left uninitialised: filling tens of megabytes with zeros that
// are overwritten at once was half the cost of a text that substitutions blow up.
class EditText {
public:
    // The gap starts with room for what a message's sequences add (most are longer than their
    // escapes), so that an ordinary text is compiled without growing the buffer.
    explicit EditText(std::string_view text)
        : buffer_(Allocate(text.size() + InitialGap(text.size()))),
          capacity_(text.size() + InitialGap(text.size())),
          gapBegin_(text.size()),
          gapEnd_(capacity_) {
        std::memcpy(buffer_.get(), text.data(), text.size());
    }

    // Puts the edit point at `position`, at or before the current one.
    void MoveTo(size_t position) {
        size_t count = gapBegin_ - position;
        std::memmove(&buffer_[gapEnd_ - count], &buffer_[position], count);
        gapBegin_ = position;
        gapEnd_ -= count;
    }
    // The text from the edit point on. It is followed by a NUL (the buffer's own).
    std::string_view Rest() const { return std::string_view(&buffer_[gapEnd_], capacity_ - gapEnd_); }
    // The offset in Rest() of the first "]" at or after `from`, or npos. The end of the text that
    // holds no "]" is remembered, so that many escapes without their bracket (a downloaded text)
    // are not each searched to the end.
    size_t FindClose(size_t from) {
        const std::string_view rest = Rest();
        if (from >= rest.size()) return std::string_view::npos;
        const size_t searched = rest.size() - std::min(noCloseTail_, rest.size() - from);
        const size_t found = rest.substr(0, searched).find(']', from);
        if (found == std::string_view::npos) noCloseTail_ = std::max(noCloseTail_, rest.size() - from);
        return found;
    }
    // The number that starts `offset` bytes after the edit point, read like the C library's atoi.
    int NumberAt(size_t offset) const { return platform::CrtAtoi(&buffer_[gapEnd_ + offset]); }
    // Replaces the first `count` bytes after the edit point. A replacement that would make the
    // text longer than kMaxCompiledTextBytes is left out: the bytes are removed.
    // Returns whether the replacement went in.
    bool Replace(size_t count, std::string_view with) {
        // Only the text after the replaced bytes stays as it was.
        noCloseTail_ = std::min(noCloseTail_, capacity_ - gapEnd_ - count);
        gapEnd_ += count;
        const bool fits = with.size() <= count || Length() + with.size() <= kMaxCompiledTextBytes;
        if (!fits || with.empty()) return fits;
        if (with.size() > gapEnd_ - gapBegin_) Grow(with.size());
        gapEnd_ -= with.size();
        std::memcpy(&buffer_[gapEnd_], with.data(), with.size());
        return true;
    }
    std::string Take() && {
        std::string text;
        text.reserve(Length());
        text.append(&buffer_[0], gapBegin_).append(Rest());
        buffer_.reset();
        return text;
    }

private:
    // Bytes from malloc, so that growing can be a realloc: a large block then changes its place
    // in the address space instead of being copied into fresh pages.
    struct FreeBytes {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    using Bytes = std::unique_ptr<char[], FreeBytes>;

    // `size` bytes and the NUL after them, which ends the number NumberAt reads at the very end.
    static Bytes Allocate(size_t size) {
        Bytes buffer(static_cast<char*>(std::malloc(size + 1)));
        if (!buffer) throw std::bad_alloc();
        buffer[size] = '\0';
        return buffer;
    }
    static size_t InitialGap(size_t size) { return 32 + std::min<size_t>(size / 4, 1024); }
    size_t Length() const { return capacity_ - (gapEnd_ - gapBegin_); }
    // Makes the gap hold at least `need` bytes. The buffer doubles, so that many insertions cost
    // few moves, but never past the longest text: an insertion goes in only if the text then fits.
    void Grow(size_t need) {
        const size_t tail = capacity_ - gapEnd_;
        const size_t capacity = std::max(Length() + need, std::min(2 * capacity_ + need, kMaxCompiledTextBytes));
        char* grown = static_cast<char*>(std::realloc(buffer_.get(), capacity + 1));
        if (!grown) throw std::bad_alloc();
        static_cast<void>(buffer_.release());
        buffer_.reset(grown);
        std::memmove(&buffer_[capacity - tail], &buffer_[gapEnd_], tail);
        buffer_[capacity] = '\0';
        gapEnd_ = capacity - tail;
        capacity_ = capacity;
    }

    Bytes buffer_;
    size_t capacity_;  // the bytes before the NUL: text and gap
    size_t gapBegin_;
    size_t gapEnd_;
    // The length of the end of the text known to hold no "]".
    size_t noCloseTail_ = 0;
};

struct Compilation {
    const EscapeSources& sources;
    int mapEventId;
    int commonEventId;
    int mapId;
    int passLimit = 1;
    // The bytes that substitutions inserted so far, over both passes (kMaxInsertedTextBytes).
    // Every inserted byte counts, also one that an escape removes again.
    size_t inserted = 0;
    // In a first pass that a second may read again: the bytes that start an escape which its
    // substitutions inserted so far (kMaxReexpandedEscapeMarks).
    bool mayPassAgain = false;
    size_t insertedMarks = 0;
    // Set once an insertion did not fit under kMaxCompiledTextBytes or the budget: the later
    // substitutions of the compilation are removed without reading what they stand for.
    bool full = false;

    void Error(const char16_t* key, std::string line2, std::string line3) const {
        sources.showError(Localized(key), std::move(line2), std::move(line3));
    }
    void MissingBracket(const char16_t* key) const { Error(key, sources.positionText(), ""); }
};

// Puts what a substitution stands for in place of the first `count` bytes after the edit point.
// The one place that decides what a text too long for its compilation yields: an insertion that
// would pass the longest text or the budget leaves its escape's place empty, and from then on
// every substitution is removed unread (see Compilation::full).
void Substitute(EditText& text, size_t count, std::string_view with, Compilation& c) {
    const size_t marks = c.mayPassAgain ? static_cast<size_t>(std::count_if(with.begin(), with.end(), [](char b) {
        return b == '\\' || b == '<' || b == '\r';
    }))
                                        : 0;
    const bool allowed = !c.full && with.size() <= kMaxInsertedTextBytes - c.inserted &&
                         marks <= kMaxReexpandedEscapeMarks - c.insertedMarks;
    if (text.Replace(count, allowed ? with : std::string_view()) && allowed) {
        c.inserted += with.size();
        c.insertedMarks += marks;
    } else {
        c.full = true;
    }
}

// The sequence that a formatting escape with the number n stands for, after its limits.
std::string FormattingSequence(const EscapeRule& rule, int n, const Compilation& c) {
    const int64_t v = n;  // limits and offsets in 64 bits: atoi gives up to INT_MAX
    auto limited = [](int64_t value, int64_t low, int64_t high) { return static_cast<int>(std::clamp(value, low, high)); };
    int value = 0;
    switch (rule.kind) {
        case Kind::Color:
            if (v > 9999) {
                c.Error(u"エラー：\\cの[]内は9999以下までしか受け付けません",
                        platform::FormatText(Localized(u"指定色 > %d").c_str(), n), c.sources.positionText());
            }
            value = limited(v, 0, 9999);
            break;
        case Kind::FontSize: value = limited(v, 2, 999); break;
        case Kind::LineHeight: value = static_cast<int>(std::min<int64_t>(ScreenWidth, std::max<int64_t>(v, 1))); break;
        case Kind::LetterSpacing:
            if ((v < -100 || v > 100) && TestPlay != 0) {
                c.Error(u"エラー：\\-の数値が-100～100の範囲を超えています", std::to_string(n), c.sources.positionText());
            }
            value = limited(v, -100, 100) + kLetterSpacingOffset;
            break;
        case Kind::Speed: value = v > 60000 ? 60000 : v <= 0 ? 65535 : n; break;
        case Kind::FontSlot:
            // Out of range only warns: the slot is stored as typed and the renderer limits it.
            if (v < 0 || v > 3) c.Error(u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています", "", "");
            value = static_cast<int>(static_cast<uint8_t>(v));
            break;
        case Kind::LineSpacing: value = limited(v + kLineSpacingOffset, 0, 2000); break;
        case Kind::Icon:
        case Kind::IconSharp: value = limited(v, 0, 9999); break;
        case Kind::MoveX:
        case Kind::MoveY:
        case Kind::PosX:
        case Kind::PosY:
        case Kind::LineStartX:
        case Kind::FontSizeAdd: value = limited(v + kPenOffset, 0, 10000); break;
        case Kind::EdgeColor:
        case Kind::ShadowColor: value = limited(v, -1, 9999) + kColorIndexOffset; break;
        case Kind::EdgeWidth: value = limited(v, 1, 5); break;
        case Kind::ImageScale: value = limited(v, 0, 999); break;
        default: break;
    }
    return ControlSequence(rule.code, value);
}

// The text that a substitution escape (not a database one) with the number n stands for.
std::string SubstitutionText(Kind kind, int n, const Compilation& c) {
    const EscapeSources& s = c.sources;
    auto number = [&s](int64_t variable) { return std::to_string(s.readNumber(ClampToInt(variable))); };
    switch (kind) {
        case Kind::Variable: return number(kNormalBase + n);
        case Kind::StringVariable: return s.readString(ClampToInt(kStringBase + n));
        case Kind::SelfVariable:
            s.selectSelfVariableMap(c.mapId);
            return number(kMapSelfBase + int64_t{c.mapEventId} * kMapSelfStride + n);
        case Kind::CommonSelfVariable: {
            int64_t variable = kCommonSelfBase + int64_t{c.commonEventId} * kCommonSelfStride + n;
            if (n >= kFirstCommonSelfString && n <= kLastCommonSelfString) return s.readString(ClampToInt(variable));
            return number(variable);
        }
        case Kind::SystemVariable: return number(kSystemBase + n);
        case Kind::SystemString: return s.readString(ClampToInt(kSystemStringBase + n));
        case Kind::PictureText: return s.pictureText(n);
        default: {
            // "\v1[" .. "\v9[": spare series 1 to 9.
            int64_t series = static_cast<int64_t>(kind) - static_cast<int64_t>(Kind::Variable);
            return number(kNormalBase + kSpareSeriesStride * series + n);
        }
    }
}

// "\udb[", "\cdb[" and "\sdb[": a type name, a data name or a cell, by the colons inside the
// brackets. Without a "]" the escape stays as it is.
void ApplyDatabase(const EscapeRule& rule, EditText& text, Compilation& c) {
    const size_t open = rule.text.size();  // the first byte after the "["
    const size_t close = text.FindClose(open);
    if (close == std::string_view::npos) {
        c.MissingBracket(rule.missingBracket);
        return;
    }
    if (c.full) {
        Substitute(text, close + 1, "", c);
        return;
    }
    // The colons are looked for inside the brackets only.
    const std::string_view inside = text.Rest().substr(0, close);
    const size_t colon1 = inside.find(':', open);
    const size_t colon2 = colon1 == std::string_view::npos ? colon1 : inside.find(':', colon1 + 1);

    EscapeDatabase database = rule.kind == Kind::UserDatabase       ? EscapeDatabase::User
                              : rule.kind == Kind::VariableDatabase ? EscapeDatabase::Variable
                                                                    : EscapeDatabase::System;
    const int type = text.NumberAt(open);
    std::string inserted;
    if (colon1 == std::string_view::npos) {
        inserted = c.sources.typeName(database, type);
    } else if (colon2 == std::string_view::npos) {
        inserted = c.sources.dataName(database, type, text.NumberAt(colon1 + 1));
        c.passLimit = kMaxPasses;
    } else {
        const int64_t base = database == EscapeDatabase::User       ? kUserDatabaseBase
                             : database == EscapeDatabase::Variable ? kVariableDatabaseBase
                                                                    : kSystemDatabaseBase;
        // Typed numbers reach INT_MAX: the cell number is formed in 64 bits and kept inside this
        // database's own range, so that no typed number can wrap around or address a variable of
        // another kind (a random number, a string variable, another database).
        int64_t cell = ((base + type) * 10000 + text.NumberAt(colon1 + 1)) * 100 + text.NumberAt(colon2 + 1);
        const int64_t first = base * kDatabaseCellsPerBase;
        const int variable = static_cast<int>(std::clamp(cell, first, first + kDatabaseCellSpan - 1));
        inserted = c.sources.readString(variable);
        if (inserted == kNotAString) {
            inserted = std::to_string(c.sources.readNumber(variable));
        } else {
            c.passLimit = kMaxPasses;
        }
    }
    Substitute(text, close + 1, inserted, c);
}

void ApplyToken(Kind kind, EditText& text, Compilation& c) {
    std::string_view rest = text.Rest();
    switch (kind) {
        case Kind::CarriageReturn:
            if (rest.starts_with('\r')) text.Replace(1, "");
            return;
        case Kind::Backslash:
            if (rest.starts_with("\\\\")) text.Replace(2, kLiteralBackslash);
            return;
        case Kind::LoneBackslash:
            if (rest.starts_with('\\')) text.Replace(1, kLiteralBackslash);
            return;
        default: break;
    }
    const EscapeRule* rule = RuleOf(kind);
    // "\<" directly before "C>" is found twice, as "\<" and as "<C>"; the later one was applied
    // first and took the bytes the earlier one needs: the backslash then stays a plain byte.
    if (!rule || !rest.starts_with(rule->text)) return;
    if (!rule->missingBracket) {
        text.Replace(rule->text.size(), ControlPrefix(rule->code));
        return;
    }
    if (IsDatabase(kind)) {
        ApplyDatabase(*rule, text, c);
        return;
    }
    size_t replaced;
    const size_t close = text.FindClose(0);
    if (close == std::string_view::npos) {
        // As if the bracket stood right after the backslash's next character: only those two
        // bytes are replaced, the rest of the escape stays as text.
        c.MissingBracket(rule->missingBracket);
        replaced = 2;
    } else {
        replaced = close + 1;
    }
    const bool substitution = IsSubstitution(kind) || kind == Kind::PictureText;
    if (substitution && c.full) {
        Substitute(text, replaced, "", c);
        return;
    }
    const int n = text.NumberAt(rule->text.size());
    if (substitution) {
        Substitute(text, replaced, SubstitutionText(kind, n, c), c);
    } else {
        text.Replace(replaced, FormattingSequence(*rule, n, c));
    }
}

// Takes a first line of "@" and digits as the value of system variable 0 and removes it.
void ReadLeadingNumber(std::string& text, const Compilation& c) {
    size_t lineFeed = text.find('\n');
    if (lineFeed == std::string::npos) {
        text.clear();
        return;
    }
    int value = 0;
    if (lineFeed - 1 > kMaxLeadingNumberLength) {
        c.Error(u"＠後に数字だけでなく、文字が入っている可能性があります", "", "");
    } else {
        value = platform::CrtAtoi(text.substr(1, lineFeed - 1));
    }
    c.sources.writeNumber(static_cast<int>(kSystemBase), value);
    text.erase(0, lineFeed + 1);
}

// The thread that initialises the program's globals is the main thread.
const std::thread::id kMainThread = std::this_thread::get_id();

}  // namespace

void TokenizeMessageText(const std::string& text, std::vector<MessageTokenKind>& kinds,
                         std::vector<int32_t>& positions, bool substitutionOnly) {
    // Positions are 32-bit: a text beyond their reach is tokenized up to it.
    const size_t size = std::min<size_t>(text.size(), INT32_MAX);
    auto byteAt = [&text, size](size_t i) { return i < size ? text[i] : '\0'; };
    auto add = [&](Kind kind, size_t at) {
        kinds.push_back(kind);
        positions.push_back(static_cast<int32_t>(at));
    };
    for (size_t u = 0; u < size; ++u) {
        const char byte = text[u];
        if (byte == kSequenceMark) {
            u += static_cast<unsigned char>(byteAt(u + 1));  // step over a sequence already there
        } else if (byte == '\r') {
            if (!substitutionOnly) add(Kind::CarriageReturn, u);
        } else if (byte == '<') {
            const char letter = byteAt(u + 1);
            if (u + 2 < size && byteAt(u + 2) == '>' && (letter == 'L' || letter == 'C' || letter == 'R')) {
                if (!substitutionOnly) add(letter == 'L' ? Kind::AlignLeft : letter == 'C' ? Kind::AlignCenter : Kind::AlignRight, u);
                u += 2;
            }
        } else if (byte == '\\') {
            const char next = byteAt(u + 1);
            if (next == '\\') {
                if (!substitutionOnly) add(Kind::Backslash, u);
                ++u;  // the second backslash never starts an escape
                continue;
            }
            bool startsSome = false;
            const EscapeRule* found = nullptr;
            for (const EscapeRule& rule : kEscapes) {
                if (rule.text[0] != '\\' || rule.text[1] != next) continue;
                startsSome = true;
                const size_t end = u + rule.text.size() + (rule.needsByteAfter ? 1 : 0);
                if (end <= size && std::string_view(text).substr(u, rule.text.size()) == rule.text) {
                    found = &rule;
                    break;
                }
            }
            if (found) {
                if (!substitutionOnly || IsSubstitution(found->kind)) add(found->kind, u);
            } else if (!startsSome && !substitutionOnly) {
                add(Kind::LoneBackslash, u);  // a letter that starts no escape: the backslash is text
            }
        } else {
            const int length = platform::CharByteLength(text, u);
            u += static_cast<size_t>(std::max(length - 1, 0));
        }
    }
}

std::string CompileMessageText(int mapEventId, int commonEventId, int mapId, bool substitutionOnly, bool wrap,
                               const std::string* prefix, const std::string* suffix, bool readLeadingNumber,
                               std::string text, const EscapeSources& sources) {
    // The variable store, the databases, the pictures and the popup take no locks.
    assert(std::this_thread::get_id() == kMainThread);
    Compilation c{sources, mapEventId, commonEventId, mapId};
    if (readLeadingNumber && text.starts_with('@')) ReadLeadingNumber(text, c);
    if (wrap) text = (prefix ? *prefix : std::string()) + text + (suffix ? *suffix : std::string());

    for (int pass = 0; pass < c.passLimit; ++pass) {
        // The pass's text and its tokens are released as soon as they are done with, so that a
        // text near the longest length is not held several times over.
        std::vector<MessageTokenKind> kinds;
        std::vector<int32_t> positions;
        TokenizeMessageText(text, kinds, positions, substitutionOnly);
        // Only a database escape asks for a second pass, which reads all that this one inserts.
        c.mayPassAgain = pass == 0 && std::any_of(kinds.begin(), kinds.end(), IsDatabase);
        EditText edit(text);
        std::string().swap(text);
        for (size_t k = kinds.size(); k-- > 0;) {
            edit.MoveTo(static_cast<size_t>(positions[k]));
            ApplyToken(kinds[k], edit, c);
        }
        std::vector<MessageTokenKind>().swap(kinds);
        std::vector<int32_t>().swap(positions);
        text = std::move(edit).Take();
    }
    return text;
}
