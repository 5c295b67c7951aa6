// The rows of the message catalogue: for every text of the system's own, the Japanese wording
// that callers use as the key and the English text.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// One row of the catalogue. Both texts view NUL-terminated string literals, so the wide lookup
// can hand out their data() as C strings.
struct CatalogRow {
    std::u16string_view key;      // the Japanese text, exactly as callers write it
    std::u16string_view english;  // the English text
};

// Number of rows the catalogue holds.
inline constexpr std::size_t kCatalogRowCount = 726;

// All rows in table order (static data, valid for the whole run).
std::span<const CatalogRow> CatalogRows();
