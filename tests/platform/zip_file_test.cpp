// The walk over a zip archive's entries: it ends where the list ends, also where the count in the
// end record is the 0xFFFF that stands for a count too large for it.
#include "platform/zip_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/zip_fixture.h"

namespace {

// The entries the reader walks, and where the walk ended.
struct ZipWalk {
    uint64_t entries = 0;
    platform::ZipStep end = platform::ZipStep::Damaged;
};

ZipWalk WalkZip(const std::string& path) {
    ZipWalk walk;
    std::unique_ptr<platform::ZipReader> zip = platform::ZipReader::Open(path);
    if (!zip) return walk;
    platform::ZipStep step = zip->First();
    for (; step == platform::ZipStep::Entry; step = zip->Next()) ++walk.entries;
    walk.end = step;
    return walk;
}

// An archive of 65,535 entries, the most an archive holds without the 64-bit extension, writes
// 0xFFFF in its count (zip tools write it so, some adding the 64-bit end record with the same
// count), which the library takes for a list of unknown length: the walk still ends at its end,
// never reading the end record after it as an entry.
TEST(ZipReader, AListOf65535EntriesEndsWhereItEnds) {
    constexpr uint64_t kMostEntries = 0xFFFF;
    const std::vector<testsupport::ZipSource> files(kMostEntries, {"d/", ""});
    for (const std::optional<uint64_t> count64 : {std::optional<uint64_t>(), std::optional<uint64_t>(kMostEntries)}) {
        SCOPED_TRACE(count64 ? "with the 64-bit end record" : "with the end record alone");
        testsupport::TempFolder temp;
        const std::string zip = temp.Write("pack.zip", testsupport::MakeStoredZip(files, std::nullopt, count64));
        const ZipWalk walk = WalkZip(zip);
        EXPECT_EQ(walk.entries, kMostEntries);
        EXPECT_EQ(walk.end, platform::ZipStep::End);
    }
}

// A list whose last header claims more bytes than the list holds is damaged, not ended: the walk
// meets the entry and then the damage.
TEST(ZipReader, AHeaderThatRunsPastTheListIsDamage) {
    testsupport::TempFolder temp;
    std::string bytes = testsupport::MakeStoredZip({{"a.txt", "a"}, {"b.txt", "b"}}, 0xFFFF);
    // The comment length of the last central header (30 bytes past its signature) claims a byte
    // beyond the list.
    const size_t last = bytes.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(last, std::string::npos);
    bytes[last + 32] = 1;
    const ZipWalk walk = WalkZip(temp.Write("pack.zip", bytes));
    EXPECT_EQ(walk.entries, 2u);
    EXPECT_EQ(walk.end, platform::ZipStep::Damaged);
}

}  // namespace
