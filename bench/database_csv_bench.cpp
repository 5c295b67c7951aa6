// Importing database CSV files: the export of a large type as the game writes it, and a file of
// the largest size the import reads holding one quoted value in code page 932.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/database_access.h"
#include "data/database_csv.h"
#include "data/game_files.h"
#include "data/text_encoding.h"
#include "support/temp_folder.h"

namespace database_csv_bench {

// One type of `fields` fields, alternately int and string, and `entries` entries.
Database TypeOf(int fields, int entries) {
    Database db;
    db.kind = 0;
    db.tables.resize(1);
    db.typeDefs.resize(1);
    db.tables[0].fieldCodes.clear();
    db.typeDefs[0].fieldNames.clear();
    for (int f = 0; f < fields; ++f) {
        db.tables[0].fieldCodes.push_back(f % 2 ? 2000 + f / 2 : 1000 + f / 2);
        db.typeDefs[0].fieldNames.push_back("項目" + std::to_string(f));
    }
    db.tables[0].entries.assign(static_cast<size_t>(entries),
                                DbDataEntry{std::vector<int32_t>(static_cast<size_t>((fields + 1) / 2), 0),
                                            std::vector<std::string>(static_cast<size_t>(fields / 2)), {}});
    return db;
}

// The export of 10,000 entries of 100 fields (the most a type has), names and texts in Japanese.
void BM_CsvImportOfALargeExport(benchmark::State& state) {
    constexpr int kFields = 100, kEntries = 10000;
    Database db = TypeOf(kFields, kEntries);
    for (int d = 0; d < kEntries; ++d)
        for (int f = 0; f < kFields; ++f) {
            if (f % 2)
                SetDatabaseString(db, 0, d, f, "勇者の剣、攻撃力" + std::to_string(d * f));
            else
                SetDatabaseInt(db, 0, d, f, d * 1000 + f);
        }
    const testsupport::TempFolder folder;
    const std::string path = folder / "export.csv";
    ExportDatabaseCsv(db, path, 0, 0, kEntries);
    Database back = TypeOf(kFields, kEntries);
    for (auto _ : state)
        if (ImportDatabaseCsv(back, path, 0, 0, kEntries, true) != kEntries) return state.SkipWithError("rows missing");
    state.counters["file MB"] = static_cast<double>(GameFileSize(path)) / 1e6;
}
BENCHMARK(BM_CsvImportOfALargeExport)->Unit(benchmark::kMillisecond);

// A file just below the read limit: a header, one quoted value between two ints of "あ" in code page 932.
void BM_CsvImportOfOneLargestValue(benchmark::State& state) {
    CodePageSlot = 1;
    const testsupport::TempFolder folder;
    std::string text = "\"HP\",\"Name\",\"MP\",\r\n1,\"";
    const size_t characters = static_cast<size_t>(kDataFileReadLimit - (1 << 20)) / 2;
    text.reserve(text.size() + 2 * characters + 8);
    for (size_t i = 0; i < characters; ++i) text += "\x82\xA0";
    text += "\",2,\r\n";
    const std::string path = folder.Write("largest.csv", text);
    text = {};
    for (auto _ : state) {
        Database db = TypeOf(3, 1);
        if (ImportDatabaseCsv(db, path, 0, 0, 10, true) != 1) return state.SkipWithError("the row is missing");
    }
    state.counters["file MB"] = static_cast<double>(GameFileSize(path)) / 1e6;
}
BENCHMARK(BM_CsvImportOfOneLargestValue)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace database_csv_bench
