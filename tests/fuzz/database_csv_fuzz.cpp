// CSV files imported into a database type, through the file and as text.
#include "data/database.h"
#include "data/database_csv.h"
#include "fuzz/fuzz_target.h"
#include "support/database_writer.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    return {
        fuzz::AsBytes("\xEF\xBB\xBF\"HP\",\"Name\",\"MP\",\r\n100,\"Ann\",5,\r\n200,\"B\"\"ob\",6,\r\n"),
        fuzz::AsBytes("HP,Name,MP\n1,plain,2\n3,\"multi\r\nline\",4\n,,\n"),
        fuzz::AsBytes("\"HP\",\"Name\",\"MP\"\r\n-2147483648,\"\",99999999999\r\n"),
    };
}

// The database the rows go into: one type of two int fields and a string field.
const Database& Template() {
    static const Database database = [] {
        testsupport::DbTypeSpec type;
        type.name = "Hero";
        type.fields = {{"HP", false, 10}, {"Name", true}, {"MP", false, 3}};
        type.dataNames = {"first", "second"};
        type.entries = {{{100, 5}, {"Ann"}}, {{200, 6}, {"Bob"}}};
        testsupport::DbFileSpec spec;
        spec.types = {type};
        fuzz::WriteFile("Data/BasicData/CsvBase.dat", testsupport::DatabaseDatFile(spec));
        fuzz::WriteFile("Data/BasicData/CsvBase.project", testsupport::DatabaseProjectFile(spec));
        Database loaded;
        if (!LoadDatabase(loaded, "BasicData/CsvBase")) std::abort();
        return loaded;
    }();
    return database;
}

}  // namespace

FUZZ_TARGET(database_csv, Seeds) {
    Database database = Template();
    const std::string path = fuzz::WriteFile("Import.csv", data, size);
    const bool imported = ImportDatabaseCsv(database, path, 0, 0, 50, true) >= 0;
    return ParseDatabaseCsv(database, std::string(data, data + size), 0, 2, 20, false) >= 0 && imported;
}
