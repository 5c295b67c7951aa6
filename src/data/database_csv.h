// Writing the entries of one database type to a CSV file and reading them back.
// The dialect: UTF-8 with a byte-order mark, a comma after every value, CRLF line ends, strings in
// double quotes (a quote inside doubled), ints bare. Import also takes code-page text and carries
// compiled-text control sequences through unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/database.h"

// Writes entries first .. first + count - 1 of type t to the real path that the write guard
// checked (no link on it is followed); false when the file cannot be created.
bool ExportDatabaseCsv(Database& database, const std::string& path, int t, int first, int count);
// Reads up to maxRows rows into entries from `first` on; returns the number of rows read (0 when
// the file is missing). With store false nothing is stored: the rows are only counted.
int ImportDatabaseCsv(Database& database, const std::string& path, int t, int first, int maxRows, bool store);

// The text the export writes, and the parser the import runs over a file's text. The parser
// copies each value's bytes in runs, straight into the value it stores, converting code-page
// text as it goes: besides the text it holds only the values it makes.
std::string BuildDatabaseCsv(Database& database, int t, int first, int count);
int ParseDatabaseCsv(Database& database, std::string_view text, int t, int first, int maxRows, bool store);

// What the CSV import has done since the program started, for tests that bound its work: the
// bytes it has put into values (as converted), and the appends that put them there.
struct CsvImportWork {
    int64_t bytesCopied = 0;
    int64_t appends = 0;
};
CsvImportWork DatabaseCsvImportWork();
