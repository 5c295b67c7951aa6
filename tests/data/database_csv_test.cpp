#include "data/database_csv.h"

#include <gtest/gtest.h>

#include "core/error_front.h"
#include "data/database_access.h"
#include "data/text_encoding.h"
#include "platform/code_page.h"
#include "support/temp_folder.h"

namespace {

// A type with the fields int, int, string and `rows` entries.
Database DatabaseOfRows(int rows) {
    Database db;
    db.kind = 0;
    db.tables.resize(1);
    db.typeDefs.resize(1);
    db.tables[0].fieldCodes = {1000, 1001, 2000};
    db.tables[0].entries.assign(static_cast<size_t>(rows), DbDataEntry{{0, 0}, {""}, {}});
    db.typeDefs[0].fieldNames = {"HP", "MP", "Name"};
    return db;
}

TEST(DatabaseCsv, ExportWritesTheDialectByteForByte) {
    Database db = DatabaseOfRows(1);
    db.tables[0].fieldCodes = {1000, 2000};
    db.tables[0].entries[0] = DbDataEntry{{12}, {"Ann"}, {}};
    db.typeDefs[0].fieldNames = {"HP", "Name"};
    EXPECT_EQ(BuildDatabaseCsv(db, 0, 0, 1), "\xEF\xBB\xBF\"HP\",\"Name\",\r\n12,\"Ann\",\r\n");
}

TEST(DatabaseCsv, RoundTripKeepsQuotesCommasAndLineBreaks) {
    testsupport::TempFolder tmp;
    const std::vector<std::string> texts = {"say \"hi\"", "a,b", "line\r\nbreak", "", "\"\""};
    const int rows = static_cast<int>(texts.size());
    Database db = DatabaseOfRows(rows);
    for (int d = 0; d < rows; ++d) {
        SetDatabaseInt(db, 0, d, 0, d * 10 - 5);
        SetDatabaseInt(db, 0, d, 1, d);
        SetDatabaseString(db, 0, d, 2, texts[d]);
    }
    ASSERT_TRUE(ExportDatabaseCsv(db, tmp / "out.csv", 0, 0, rows));
    Database back = DatabaseOfRows(rows);
    EXPECT_EQ(ImportDatabaseCsv(back, tmp / "out.csv", 0, 0, 100, true), rows);
    for (int d = 0; d < rows; ++d) {
        EXPECT_EQ(GetDatabaseInt(back, 0, d, 0), d * 10 - 5);
        EXPECT_EQ(GetDatabaseInt(back, 0, d, 1), d);
        EXPECT_EQ(GetDatabaseString(back, 0, d, 2), texts[d]);
    }
}

TEST(DatabaseCsv, ImportsACodePageFileWithoutBomWhoseLastRowHasNoLineEnd) {
    testsupport::TempFolder tmp;
    CodePageSlot = 1;
    // "あ" and "い" in code page 932; an empty int cell; the last row ends with its value.
    const std::string path = tmp.Write("in.csv", "\"HP\",\"MP\",\"Name\",\r\n1,,\"\x82\xA0\",\r\n2,3,\x82\xA2");
    Database db = DatabaseOfRows(3);
    SetDatabaseInt(db, 0, 0, 1, 99);
    EXPECT_EQ(ImportDatabaseCsv(db, path, 0, 0, 100, true), 2);
    EXPECT_EQ(GetDatabaseInt(db, 0, 0, 0), 1);
    EXPECT_EQ(GetDatabaseInt(db, 0, 0, 1), 0);
    EXPECT_EQ(GetDatabaseString(db, 0, 0, 2), "\xE3\x81\x82");
    EXPECT_EQ(GetDatabaseInt(db, 0, 1, 1), 3);
    EXPECT_EQ(GetDatabaseString(db, 0, 1, 2), "\xE3\x81\x84");
    EXPECT_EQ(GetDatabaseString(db, 0, 2, 2), "");
}

TEST(DatabaseCsv, ParserCases) {
    struct Case {
        std::string text;
        int maxRows;
        int rows;
        std::vector<std::pair<int32_t, int32_t>> ints;
        std::vector<std::string> strings;
    } cases[] = {
        {"h\n5,,\"x\",\n", 10, 1, {{5, 0}}, {"x"}},
        {"h\n1,2,\"a\"\"b\",\n", 10, 1, {{1, 2}}, {"a\"b"}},
        {"h\n1,2,\"a\nb\",\n", 10, 1, {{1, 2}}, {"a\r\nb"}},
        {"h\n1,2,x", 10, 1, {{1, 2}}, {"x"}},                      // last row without a line end
        {"h\n1,,,\n2,,,\n3,,,\n4,,,\n5,,,\n", 2, 2, {{1, 0}, {2, 0}, {0, 0}}, {"", "", ""}},
        {"h\n1,2,\"\x01\x04,\"\nz\",\n", 10, 1, {{1, 2}}, {"\x01\x04,\"\nz"}},  // control sequence kept whole
        {"no header line end", 10, 0, {{0, 0}}, {""}},
        {"h\n7,8,\"cut\x01\x09", 10, 1, {{7, 8}}, {""}},           // a sequence cut by the end of the text
        {"h\n\"q\"junk,4,s,9,9\n", 10, 1, {{0, 4}}, {"s"}},        // bytes after a closing quote and extra columns
    };
    for (const Case& c : cases) {
        Database db = DatabaseOfRows(3);
        EXPECT_EQ(ParseDatabaseCsv(db, c.text, 0, 0, c.maxRows, true), c.rows) << c.text;
        for (size_t d = 0; d < c.ints.size(); ++d) {
            EXPECT_EQ(GetDatabaseInt(db, 0, static_cast<int>(d), 0), c.ints[d].first) << c.text;
            EXPECT_EQ(GetDatabaseInt(db, 0, static_cast<int>(d), 1), c.ints[d].second) << c.text;
            EXPECT_EQ(GetDatabaseString(db, 0, static_cast<int>(d), 2), c.strings[d]) << c.text;
        }
    }
}

TEST(DatabaseCsv, CountingOnlyAndCodePageText) {
    Database db = DatabaseOfRows(2);
    EXPECT_EQ(ParseDatabaseCsv(db, "h\n1,2,\"a\",\n3,4,\"b\",\n", 0, 0, 10, false), 2);
    EXPECT_EQ(GetDatabaseInt(db, 0, 0, 0), 0);  // nothing stored
    CodePageSlot = 1;
    // "あ" in code page 932, no byte-order mark: not UTF-8, so converted.
    EXPECT_EQ(ParseDatabaseCsv(db, "h\n1,2,\"\x82\xA0\",\n", 0, 0, 10, true), 1);
    EXPECT_EQ(GetDatabaseString(db, 0, 0, 2), "\xE3\x81\x82");
}

// A long value is copied once, in one run, straight into the string it is stored as; code-page
// text is converted as it is copied, with no other copy of the file's text or of the value.
TEST(DatabaseCsv, ALongValueIsCopiedOnceAsItIsConverted) {
    testsupport::TempFolder tmp;
    CodePageSlot = 1;
    constexpr size_t kCharacters = 1 << 18;
    std::string shiftJis, utf8;
    for (size_t i = 0; i < kCharacters; ++i) {
        shiftJis += "\x82\xA0";  // "あ" in code page 932
        utf8 += "\xE3\x81\x82";
    }
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"code page 932", "\"HP\",\"MP\",\"Name\",\r\n7,8,\"" + shiftJis + "\",\r\n"},
        {"UTF-8", "\xEF\xBB\xBF\"HP\",\"MP\",\"Name\",\r\n7,8,\"" + utf8 + "\",\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tmp.Write("long.csv", c.file);
        Database db = DatabaseOfRows(1);
        const CsvImportWork before = DatabaseCsvImportWork();
        EXPECT_EQ(ImportDatabaseCsv(db, path, 0, 0, 10, true), 1);
        const CsvImportWork after = DatabaseCsvImportWork();
        EXPECT_EQ(GetDatabaseString(db, 0, 0, 2), utf8);
        EXPECT_EQ(GetDatabaseInt(db, 0, 0, 1), 8);
        // The two ints and the value.
        EXPECT_EQ(after.bytesCopied - before.bytesCopied, static_cast<int64_t>(utf8.size()) + 2);
        EXPECT_EQ(after.appends - before.appends, 3);
    }
}

// Code-page values are converted as their bytes would be converted whole, also where the parser
// drops or adds bytes inside a character (a CR, a doubled quote, a line break, a control sequence).
TEST(DatabaseCsv, CodePageValuesConvertAsTheirWholeBytes) {
    CodePageSlot = 1;
    const struct {
        std::string cell;
        std::string bytes;  // what the value holds before it is converted
    } cases[] = {
        {"\"\x82\r\xA0\"", "\x82\xA0"},
        {"\"\x82\"\"\xA0\"", "\x82\"\xA0"},
        {"\"\x82\n\xA0\"", "\x82\r\n\xA0"},
        {"\x82\x01\x03" "ab\xA0", "\x82\x01\x03" "ab\xA0"},
        {"\x82\"\xA0\x82", "\x82\xA0\x82"},
    };
    for (const auto& c : cases) {
        Database db = DatabaseOfRows(1);
        EXPECT_EQ(ParseDatabaseCsv(db, "h\n1,2," + c.cell + ",\n", 0, 0, 10, true), 1) << c.cell;
        EXPECT_EQ(GetDatabaseString(db, 0, 0, 2), CodePageToUtf8(c.bytes.c_str(), nullptr, CurrentLocaleName()))
            << c.cell;
    }
}

// An export of a large type as the game writes one (every field kind, 100 fields, Japanese text,
// quotes, commas and line breaks in strings) reads back as it was, in UTF-8 and in code page 932.
TEST(DatabaseCsv, ARealSizedExportReadsBackAsItWas) {
    testsupport::TempFolder tmp;
    CodePageSlot = 1;
    constexpr int kFields = 100, kEntries = 1000;
    auto makeType = [] {
        Database db = DatabaseOfRows(0);
        db.tables[0].fieldCodes.clear();
        db.typeDefs[0].fieldNames.clear();
        for (int f = 0; f < kFields; ++f) {
            db.tables[0].fieldCodes.push_back(f % 2 ? 2000 + f / 2 : 1000 + f / 2);
            db.typeDefs[0].fieldNames.push_back("項目" + std::to_string(f));
        }
        db.tables[0].entries.assign(kEntries, DbDataEntry{std::vector<int32_t>(kFields / 2, 0),
                                                          std::vector<std::string>(kFields / 2), {}});
        return db;
    };
    const std::string texts[] = {"勇者の剣", "say \"hi\", twice", "行1\r\n行2", "", "ＡＢＣ１２３"};
    Database db = makeType();
    for (int d = 0; d < kEntries; ++d)
        for (int f = 0; f < kFields; ++f) {
            if (f % 2)
                SetDatabaseString(db, 0, d, f, texts[(d + f) % 5] + std::to_string(d));
            else
                SetDatabaseInt(db, 0, d, f, (d - 500) * 1000 + f);
        }
    const std::string path = tmp / "type.csv";
    ASSERT_TRUE(ExportDatabaseCsv(db, path, 0, 0, kEntries));
    std::string exported = testsupport::ReadFileText(path);
    // The same export in code page 932, without the byte-order mark.
    const std::string shiftJis =
        platform::Utf16ToCodePage(932, platform::CodePageToUtf16(platform::kCodePageUtf8, exported.substr(3)));
    for (const std::string& file : {exported, shiftJis}) {
        Database back = makeType();
        EXPECT_EQ(ImportDatabaseCsv(back, tmp.Write("back.csv", file), 0, 0, kEntries, true), kEntries);
        for (int d = 0; d < kEntries; ++d)
            for (int f = 0; f < kFields; ++f) {
                if (f % 2)
                    ASSERT_EQ(GetDatabaseString(back, 0, d, f), GetDatabaseString(db, 0, d, f)) << d << " " << f;
                else
                    ASSERT_EQ(GetDatabaseInt(back, 0, d, f), GetDatabaseInt(db, 0, d, f)) << d << " " << f;
            }
    }
}

TEST(DatabaseCsv, MissingImportFileIsReported) {
    ErrorPopupHistory().clear();
    Database db = DatabaseOfRows(1);
    EXPECT_EQ(ImportDatabaseCsv(db, "/nonexistent/x.csv", 0, 0, 10, true), 0);
    EXPECT_EQ(ErrorPopupHistory().size(), 1u);
}

}  // namespace
