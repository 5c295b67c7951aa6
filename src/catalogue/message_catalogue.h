// The message catalogue. Every text the runtime itself shows, writes or formats (errors, start-up
// and loading messages, captions, test-play lists, title and frame-rate templates, key names) is
// written at its call site as its Japanese wording, a u"..." literal, and looked up here: the
// result is the key itself in Japanese and the row's English text in English.
//
// Texts with printf conversions are formats: look the text up first, then format the result with
// the same arguments in both languages through platform::FormatText (platform/crt.h), which also
// serves the "%I64d" conversion (an int64_t) that some texts use. An English text may stop before
// its key's last conversions; the arguments beyond are then simply not shown.
//
// Thread safety: the lookups may be called from the download worker as well as the main thread.
// Each language's map is built once, on first need, and only read afterwards; the ring of UTF-8
// results is per thread.
#pragma once

#include <atomic>
#include <map>
#include <span>
#include <string_view>

#include "catalogue/catalogue_table.h"

// Values of SystemLanguage.
inline constexpr int kLanguageJapanese = 0;
inline constexpr int kLanguageEnglish = 1;

// The language the lookups answer in: 0 Japanese, 1 English; any other value makes every lookup
// give the error text. Read on every lookup, never written by the catalogue.
extern std::atomic<int> SystemLanguage;

// Whether the system's own language (the user's locale) is Japanese. Start-up sets it before it
// reads anything of the game; until then it counts as Japanese.
extern bool SystemLocaleIsJapanese;
// The language rule for a language that the game's settings choose: English on a system whose
// language is not Japanese, else `chosen`.
int ApplySystemLanguageRule(int chosen);

// The result for a key the catalogue lacks (or for a language other than 0 and 1).
inline constexpr char kCatalogErrorText[] = "<ERROR STRING>";
inline constexpr char16_t kCatalogErrorTextW[] = u"<ERROR STRING>";

// How many GetLocalizedText results one thread can hold at once.
inline constexpr int kLocalizedTextRingSize = 30;

// The current language's text of `key` as NUL-terminated UTF-8, or kCatalogErrorText. The text
// lies in the calling thread's ring and stays valid until 30 further lookups of that thread have
// found their keys; the error text stays valid for ever.
const char* GetLocalizedText(std::u16string_view key);

// The current language's text of `key` as NUL-terminated UTF-16, or kCatalogErrorTextW. Valid
// until the program exits (each language's texts are built once and kept).
const char16_t* GetLocalizedTextW(std::u16string_view key);

// The lookup structure for one language: key -> text of that language, compared by UTF-16 code
// units. The views point into the rows it was built from.
struct MessageCatalog {
    std::map<std::u16string_view, std::u16string_view> texts;
    int builtForLanguage = -1;
};

// Fills a catalogue from `rows` in order for `language`: key -> key for Japanese, key -> English
// for English (a later row with the same key replaces the earlier text), nothing for any other.
MessageCatalog BuildMessageCatalog(std::span<const CatalogRow> rows, int language);
