/*
 * Checks that a Japanese key gives the right text in the current language, as UTF-8 through
 * GetLocalizedText and as UTF-16 through GetLocalizedTextW. The language is the global
 * SystemLanguage, which the tests switch freely, so each test that touches it holds a
 * LanguageGuard. Narrow results live in a ring of reused slots, and several tests count lookups
 * exactly to see which slot comes next; an extra successful narrow lookup in those tests shifts
 * the result. The last tests run two threads against changing languages and build catalogues
 * directly from small row lists.
 */
#include "catalogue/message_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/crt.h"

namespace {

// Starts a test in Japanese and puts Japanese back afterwards.
struct LanguageGuard {
    LanguageGuard() { SystemLanguage = kLanguageJapanese; }
    // Runs on early exits too: a failed ASSERT returns from the test body, and the language must
    // still not leak into the next test.
    ~LanguageGuard() { SystemLanguage = kLanguageJapanese; }
};

// Encodes one to three bytes per unit, independently of the code under test. For example U+30A8
// gives 0xE0 | 3, 0x80 | 0x02 and 0x80 | 0x28, that is E3 82 A8. A surrogate pair would come out
// as two three-byte groups, which is not valid UTF-8, so keep such characters out of the expected
// texts.
std::string Utf8(std::u16string_view text) {
    std::string out;
    for (char16_t unit : text) {  // the texts used here are all in the Basic Multilingual Plane
        char32_t c = unit;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(MessageCatalog, JapaneseGivesTheKeyBack) {
    LanguageGuard guard;
    for (std::u16string_view key : {std::u16string_view(u"Main 初期化開始\n"), std::u16string_view(u"エラー"),
                                    std::u16string_view(u"第二次初期化\u3000開始\n")}) {
        // Copied into a std::string so that the characters are compared and not the addresses.
        EXPECT_EQ(std::string(GetLocalizedText(key)), Utf8(key));
        EXPECT_EQ(std::u16string_view(GetLocalizedTextW(key)), key);
    }
}

TEST(MessageCatalog, EnglishTexts) {
    LanguageGuard guard;
    SystemLanguage = kLanguageEnglish;
    struct Case {
        std::u16string_view key;
        std::u16string_view english;
    } cases[] = {
        {u"エラー", u"Error"},
        {u"←", u"←"},                 // arrows stay arrows
        {u"左Shift", u"Left Shift"},  // modifier keys become words
        {u"ｺﾓﾝ%d/", u"Common%d/"},    // repeated keys take their later row's text
        {u"%d行]", u"%dline]"},
        {u"ファイル読み込みエラー", u"File read error"},
        {u"Meiryo", u"MS Gothic"},
        {u"×NoData", u"X NoData"},
        {u"新規ゲーム名", u"New Game Name"},
        {u"□ ", u"|"},
        {u"■", u"@"},
        {u"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化"
         u"です！）",
         u"- Map File"},  // the reload notice's lines shift by one in English
        {u"；", u";"},
        {u";", u";"},
        {u"解凍を失敗しました。", u"Failed to extract the archive."},
        {u"メモリが確保できませんでした", u"Could not allocate memory"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(GetLocalizedText(c.key)), Utf8(c.english)) << Utf8(c.key);
        EXPECT_EQ(std::u16string_view(GetLocalizedTextW(c.key)), c.english) << Utf8(c.key);
    }
}

TEST(MessageCatalog, MissingKeysGiveTheErrorTextAndLeaveTheRingAlone) {
    LanguageGuard guard;
    // Near misses of real keys: a trailing space, half-width letters, a dropped line break, and an
    // ASCII space in place of U+3000. Keys match exactly, with no trimming or width folding.
    const std::u16string_view missing[] = {u"", u"エラー ", u"ｴﾗｰ", u"Main 初期化開始", u"第二次初期化 開始\n"};
    for (int language : {kLanguageJapanese, kLanguageEnglish}) {
        SystemLanguage = language;
        // Takes one slot as the marker. The five misses must use none: if they did, the marker's
        // slot would already return at the 25th of the following lookups instead of the 30th.
        const char* first = GetLocalizedText(u"エラー");
        for (std::u16string_view key : missing) {
            EXPECT_EQ(GetLocalizedText(key), kCatalogErrorText);
            EXPECT_EQ(GetLocalizedTextW(key), kCatalogErrorTextW);
        }
        // Had the misses advanced the ring, the slot of `first` would come round sooner.
        for (int i = 1; i < kLocalizedTextRingSize; ++i) EXPECT_NE(GetLocalizedText(u"←"), first);
        EXPECT_EQ(GetLocalizedText(u"←"), first);
    }
}

TEST(MessageCatalog, OtherLanguagesGiveTheErrorTextUntilSetBack) {
    LanguageGuard guard;
    for (int language : {2, -1}) {
        SystemLanguage = language;
        EXPECT_EQ(GetLocalizedText(u"エラー"), kCatalogErrorText);
        EXPECT_EQ(GetLocalizedTextW(u"エラー"), kCatalogErrorTextW);
        EXPECT_EQ(GetLocalizedText(u"←"), kCatalogErrorText);
        // A lookup that failed for an unknown language must not stick: the next one after the
        // switch has to find the English text again.
        SystemLanguage = kLanguageEnglish;
        EXPECT_STREQ(GetLocalizedText(u"エラー"), "Error");
        EXPECT_EQ(std::u16string_view(GetLocalizedTextW(u"エラー")), u"Error");
    }
}

TEST(MessageCatalog, EachLookupAnswersInTheLanguageOfItsCall) {
    LanguageGuard guard;
    SystemLanguage = kLanguageEnglish;
    const char16_t* wideEnglish = GetLocalizedTextW(u"確認");
    // This result sits in a ring slot. Just one more narrow lookup follows before it is read
    // again, so its slot has not come round.
    const char* narrowEnglish = GetLocalizedText(u"確認");
    EXPECT_STREQ(narrowEnglish, "Confirm");

    SystemLanguage = kLanguageJapanese;
    EXPECT_STREQ(GetLocalizedText(u"確認"), "確認");  // only the narrow lookup is called here
    EXPECT_STREQ(narrowEnglish, "Confirm");           // a result taken before the change keeps its text
    EXPECT_EQ(std::u16string_view(GetLocalizedTextW(u"確認")), u"確認");
    // Each language's texts are built once and kept, so older wide results stay readable too.
    EXPECT_EQ(std::u16string_view(wideEnglish), u"Confirm");

    SystemLanguage = kLanguageEnglish;
    EXPECT_EQ(std::u16string_view(GetLocalizedTextW(u"確認")), u"Confirm");
}

TEST(MessageCatalog, RingHoldsThirtyResults) {
    LanguageGuard guard;
    SystemLanguage = kLanguageEnglish;
    std::span<const CatalogRow> rows = CatalogRows();
    ASSERT_GT(rows.size(), 200u);
    // 31 different texts, so that the first slot is refilled with another one.
    ASSERT_NE(rows[150].english, rows[150 + kLocalizedTextRingSize * 3].english);
    std::vector<const char*> results;
    // Takes every third row from row 150 on. Each picked row must be the last one with its key,
    // because a later duplicate would supply the text; adding or moving rows in the table can
    // therefore upset the expectations here.
    for (int i = 0; i <= kLocalizedTextRingSize; ++i) results.push_back(GetLocalizedText(rows[150 + i * 3].key));
    EXPECT_EQ(results[0], results[kLocalizedTextRingSize]);
    // The oldest pointer now shows the newest text, since lookup 31 wrote over slot 1. The other
    // results are still intact and are compared below.
    EXPECT_EQ(std::string(results[0]), Utf8(rows[150 + kLocalizedTextRingSize * 3].english));
    for (int i = 1; i <= kLocalizedTextRingSize; ++i) {
        EXPECT_EQ(std::string(results[static_cast<size_t>(i)]), Utf8(rows[150 + static_cast<size_t>(i) * 3].english))
            << i;
    }
}

TEST(MessageCatalog, LongestTextRefillsASlotInPlace) {
    LanguageGuard guard;
    SystemLanguage = kLanguageJapanese;
    std::u16string_view longest;
    for (const CatalogRow& row : CatalogRows()) {
        // Measured in UTF-8 bytes, the form the narrow slots hold. In Japanese the key itself is
        // the text returned.
        if (Utf8(row.key).size() > Utf8(longest).size()) longest = row.key;
    }
    const char* first = GetLocalizedText(u"←");
    for (int i = 1; i < kLocalizedTextRingSize; ++i) GetLocalizedText(u"↑");
    // After the marker and 29 more lookups the ring is full, so the longest text lands in the slot
    // that held the three bytes of the arrow. The address must stay the same, or pointers to that
    // slot would dangle.
    EXPECT_EQ(GetLocalizedText(longest), first);
    EXPECT_EQ(std::string(first), Utf8(longest));
}

TEST(MessageCatalog, TextsWithI64dFormatThroughFormatText) {
    LanguageGuard guard;
    SystemLanguage = kLanguageEnglish;
    const char* format =
        GetLocalizedText(u"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s");
    // The two int64_t arguments meet the two %I64d conversions and print as 16.6; the other
    // numbers are plain ints. The argument order is that of the Japanese key.
    std::string text = platform::FormatText(format, 60, int64_t{16}, int64_t{6}, "ok", 60, 10, 20, 5, 1, 2, "main");
    EXPECT_EQ(text, "FPS[Screen60=16.6ms<ok>/Inner60]MouseX10 Y20/Sprite5 [(1.2k)Ev time]=main");
    EXPECT_EQ(platform::FormatText(GetLocalizedText(u"ｺﾓﾝ%d/"), 12), "Common12/");
}

// The download worker looks texts up while the main thread switches the language: every result
// must be one language's whole text, and the worker's own ring must not be disturbed.
TEST(MessageCatalog, WorkerThreadLookupsWhileTheLanguageChanges) {
    LanguageGuard guard;
    const std::u16string_view keys[] = {
        u"ネット接続エラー：一時ファイルが作成できませんでした",
        u"アクセス制限などの設定をご確認ください",
        u"ファイル %s のダウンロードに失敗しました",
        u"ファイル %s のダウンロードが途中中断されてしまいました",
    };
    // The texts of each key in both languages, read from the rows so that no lookup has built a
    // map yet: the two threads' first lookups race to build them.
    std::vector<std::pair<std::string, std::string>> expected;
    for (std::u16string_view key : keys) {
        auto row =
            std::find_if(CatalogRows().begin(), CatalogRows().end(), [&](const CatalogRow& r) { return r.key == key; });
        ASSERT_NE(row, CatalogRows().end());
        expected.emplace_back(Utf8(row->key), Utf8(row->english));
    }
    SystemLanguage = 2;  // both threads start in a language that needs no map

    constexpr int kLookups = 20000;
    // Counts both threads, so neither starts its lookups until the other is ready.
    std::latch start(2);
    // Plain ints are enough for both counters: only the worker writes them, and the main thread
    // reads them after join.
    int badResults = 0;
    int disturbedSlots = 0;
    std::thread worker([&] {
        start.arrive_and_wait();
        std::vector<std::pair<const char*, std::string>> recent;
        for (int i = 0; i < kLookups; ++i) {
            size_t k = static_cast<size_t>(i) % std::size(keys);
            const char* text = GetLocalizedText(keys[k]);
            std::string copy = text;
            // The error text is allowed because the worker may look up before the main thread has
            // left language 2. A mixture of two languages would match none of the three.
            if (copy != kCatalogErrorText && copy != expected[k].first && copy != expected[k].second) ++badResults;
            if (copy != kCatalogErrorText) {
                // Keeps the pointer with a copy of its text for the latest 30 successes. Misses
                // take no slot and are left out.
                recent.emplace_back(text, copy);
                // Dropped before the comparison: the 31st result has just reused the oldest slot,
                // so that text has rightly changed.
                if (recent.size() > static_cast<size_t>(kLocalizedTextRingSize)) recent.erase(recent.begin());
                for (const auto& [pointer, saved] : recent) {
                    if (saved != pointer) ++disturbedSlots;
                }
            }
        }
    });
    start.arrive_and_wait();
    for (int i = 0; i < kLookups; ++i) {
        // Goes Japanese, English, English and round again, so the language changes on two of every
        // three passes.
        SystemLanguage = i % 3 == 0 ? kLanguageJapanese : kLanguageEnglish;
        // Fills the main thread's ring meanwhile. With one shared ring these texts would overwrite
        // the worker's slots and be counted as disturbed.
        GetLocalizedText(u"エラー");
        GetLocalizedTextW(u"エラー");
    }
    worker.join();
    EXPECT_EQ(badResults, 0);
    EXPECT_EQ(disturbedSlots, 0);
}

TEST(MessageCatalog, BuildLetsLaterRowsWinAndFillsNothingForOtherLanguages) {
    const CatalogRow rows[] = {{u"A", u"first"}, {u"B", u"bee"}, {u"A", u"second"}};
    MessageCatalog english = BuildMessageCatalog(rows, kLanguageEnglish);
    // The language is recorded in the result even when no texts are filled in, as the empty
    // catalogues below show.
    EXPECT_EQ(english.builtForLanguage, kLanguageEnglish);
    ASSERT_EQ(english.texts.size(), 2u);
    EXPECT_EQ(english.texts.at(u"A"), u"second");
    EXPECT_EQ(english.texts.at(u"B"), u"bee");

    MessageCatalog japanese = BuildMessageCatalog(rows, kLanguageJapanese);
    // In Japanese each key maps to itself, so the duplicate rows make no difference.
    EXPECT_EQ(japanese.texts.at(u"A"), u"A");

    for (int language : {2, -1}) {
        MessageCatalog none = BuildMessageCatalog(rows, language);
        EXPECT_EQ(none.builtForLanguage, language);
        EXPECT_TRUE(none.texts.empty());
    }
}

}  // namespace
