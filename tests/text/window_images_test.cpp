// The window-image settings of the system database: read through the database access, so that an
// entry, a field or a type the game lacks is reported and gives what such a read gives.
#include "text/window_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/database.h"
#include "data/database_access.h"
#include "support/interpreter_world.h"

namespace {

using testsupport::TestDbType;

TEST(WindowImages, AreReadThroughTheDatabaseAccessAndReportWhatTheGameLacks) {
    struct Case {
        const char* what;
        int types;                   // types of the system database
        std::vector<bool> fields;    // fields of type 10 (true: a string field)
        int entries;                 // entries of type 10
        int entry;                   // the entry read
        std::string file;
        int patterns;
        std::vector<std::string> reports;  // a part of each error popup, in order
    };
    const Case cases[] = {
        {"the entry exists", 11, {true, false}, 3, 2, "cursor.png", 201, {}},
        {"a pattern count below 1 counts as 1", 11, {true, false}, 3, 0, "cursor.png", 1, {}},
        {"the entry is missing", 11, {true, false}, 1, 2, "", 1,
         {"タイプ 10 に存在しないデータ番号 2 を読みに行っています", "タイプ 10 に存在しないデータ番号 2"}},
        {"the pattern field is missing", 11, {true}, 3, 1, "cursor.png", 1, {"存在しない内容番号"}},
        {"the type is missing", 10, {}, 0, 0, "<<ERROR>>", 1,
         {"存在しないタイプ番号 10 を読みに行っています", "存在しないタイプ番号 10 を読みに行っています"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InterpreterWorld world;
        std::vector<TestDbType> types(static_cast<size_t>(c.types), TestDbType{{false}, 1, {}});
        if (c.types > kWindowImageType) types[kWindowImageType] = TestDbType{c.fields, c.entries, {}};
        SystemDatabase = testsupport::TestDatabase(2, types);
        // Entry d names "cursor.png" with d x 100 + 1 patterns, entry 0 with -3.
        for (int d = 0; d < c.entries; ++d) SetDatabaseString(SystemDatabase, kWindowImageType, d, 0, "cursor.png");
        if (c.entries > 0 && c.fields.size() > 1) SetDatabaseInt(SystemDatabase, kWindowImageType, 0, 1, -3);

        EXPECT_EQ(WindowImageFile(c.entry), c.file);
        EXPECT_EQ(WindowImagePatterns(c.entry), c.patterns);
        const std::vector<std::string> popups = world.TakePopups();
        ASSERT_EQ(popups.size(), c.reports.size());
        for (size_t i = 0; i < popups.size(); ++i)
            EXPECT_NE(popups[i].find(c.reports[i]), std::string::npos) << popups[i];
        DatabaseAccessError = 0;
    }
}

}  // namespace
