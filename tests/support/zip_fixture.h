// Zip archives for the download tests, made with the zip tool from files the test writes, and
// the small byte patches that turn them into the awkward archives a server could send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ZipSource {
    std::string name;  // raw bytes of the name inside the archive ("/" separators)
    std::string data;
};

// The bytes of an archive that holds the files under their names, made by the zip tool in a
// scratch folder: no folder entries (-D); `stored` keeps the data uncompressed (-0).
std::string MakeZipWithTool(const std::vector<ZipSource>& files, bool stored = false);

// The bytes of an archive that holds the files stored (uncompressed) in the order given, written
// here without the zip tool: quick to make with thousands of entries. A name that ends in "/" is a
// folder entry. `declaredCount`, when given, is the count of entries that the end record claims in
// place of the real one (0xFFFF is what zip tools write there when the real count does not fit).
// With `zip64Count` the list is followed by the 64-bit extension's end record claiming that count
// and its locator, and the end record holds only the marks that send a reader to them (0xFFFF
// entries, a list of 0xFFFFFFFF bytes at 0xFFFFFFFF), as tools write an archive of 65,535 entries
// or more.
std::string MakeStoredZip(const std::vector<ZipSource>& files, std::optional<uint16_t> declaredCount = std::nullopt,
                          std::optional<uint64_t> zip64Count = std::nullopt);

// Replaces every occurrence of a stored name by another of the same length, in the local
// headers and the central directory alike (the CRCs cover only the data).
std::string RenameZipEntries(std::string zip, const std::string& from, const std::string& to);

// Sets the "name is UTF-8" flag on every entry.
std::string MarkZipNamesUtf8(std::string zip);

// Flips one byte of an entry's stored data (the first byte after its local header).
std::string DamageZipEntryData(std::string zip, const std::string& name);

}  // namespace testsupport
