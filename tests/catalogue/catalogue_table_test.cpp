#include "catalogue/catalogue_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The printf conversions of a text, in order, each as written ("%d", "%2d", "%.2i", "%I64d"...).
// A "%" that starts no conversion ("[%]" in a name) is plain text. The space flag is dropped:
// two English texts carry it, and it does not change which argument a conversion takes.
std::vector<std::u16string> Conversions(std::u16string_view text) {
    std::vector<std::u16string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') continue;
        std::size_t j = i + 1;
        std::u16string conversion = u"%";
        while (j < text.size() && std::u16string_view(u"-+ #0").find(text[j]) != std::u16string_view::npos) {
            if (text[j] != u' ') conversion += text[j];
            ++j;
        }
        while (j < text.size() && IsDigit(text[j])) conversion += text[j++];
        if (j < text.size() && text[j] == u'.') {
            conversion += text[j++];
            while (j < text.size() && IsDigit(text[j])) conversion += text[j++];
        }
        if (text.substr(j, 3) == u"I64") {
            conversion += u"I64";
            j += 3;
        }
        if (j < text.size() && std::u16string_view(u"diuxXcsf").find(text[j]) != std::u16string_view::npos) {
            conversion += text[j];
            found.push_back(conversion);
            i = j;
        }
    }
    return found;
}

std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

TEST(MessageCatalogTable, ConversionsAreFoundAsPrintfSeesThem) {
    using List = std::vector<std::u16string>;
    EXPECT_EQ(Conversions(u"Ev%2dのｾﾙﾌ変数%d"), (List{u"%2d", u"%d"}));
    EXPECT_EQ(Conversions(u"■V%d-%.2i:%5d(%s)"), (List{u"%d", u"%.2i", u"%5d", u"%s"}));
    EXPECT_EQ(Conversions(u"=%I64d.%I64dms"), (List{u"%I64d", u"%I64d"}));
    EXPECT_EQ(Conversions(u"FPS(%.2f %2dms)"), (List{u"%.2f", u"%2d"}));
    EXPECT_EQ(Conversions(u"pictures% d [% s]"), (List{u"%d", u"%s"}));
    EXPECT_EQ(Conversions(u"再生中BGM音量[%]"), List{});
}

// Every row has both texts, and each English text takes its key's arguments in the key's order,
// so that callers can format either language with the same arguments. Only the two rows below
// stop before their key's last conversions.
TEST(MessageCatalogTable, EveryRowHasEnglishWithItsKeysConversions) {
    const std::u16string_view stopsEarly[] = {
        u"■ファイル %s (分割 %d,%d)が見つかりません\n",
        u"コモンイベントファイル \"%s\"が破損しています。\r\nコモンイベント %d 番まで復旧できました。\r\n\r\n"
        u"破損ファイルは\"%s.bak\"にファイル名変更されました。\r\n\r\n手動で再起動して下さい。",
    };
    std::span<const CatalogRow> rows = CatalogRows();
    EXPECT_EQ(rows.size(), kCatalogRowCount);
    int earlyStops = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CatalogRow& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + Narrow(row.english));
        EXPECT_FALSE(row.key.empty());
        EXPECT_FALSE(row.english.empty());
        EXPECT_EQ(row.key.find(u'\0'), std::u16string_view::npos);
        EXPECT_EQ(row.english.find(u'\0'), std::u16string_view::npos);
        std::vector<std::u16string> key = Conversions(row.key);
        std::vector<std::u16string> english = Conversions(row.english);
        if (std::find(std::begin(stopsEarly), std::end(stopsEarly), row.key) != std::end(stopsEarly)) {
            ++earlyStops;
            EXPECT_LT(english.size(), key.size());
            EXPECT_TRUE(std::equal(english.begin(), english.end(), key.begin()));
        } else {
            EXPECT_EQ(english, key);
        }
    }
    EXPECT_EQ(earlyStops, 2);
}

}  // namespace
