#include "catalogue/message_catalogue.h"

#include <algorithm>
#include <array>
#include <vector>

std::atomic<int> SystemLanguage{kLanguageJapanese};
bool SystemLocaleIsJapanese = true;

int ApplySystemLanguageRule(int chosen) { return SystemLocaleIsJapanese ? chosen : kLanguageEnglish; }

namespace {

// U+FFFD, which stands in for an unpaired surrogate, as the system's UTF-8 conversion does.
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at text[i] and advances i past it.
char32_t NextCodePoint(std::u16string_view text, std::size_t& i) {
    char32_t unit = text[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        char32_t low = text[i++];
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) return kReplacementCharacter;
    return unit;
}

void AppendUtf8(char32_t c, std::vector<char>& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Replaces `out` with `text` in UTF-8 plus a terminating NUL. Within the vector's capacity its
// buffer stays where it is, so earlier pointers to this slot read the new text.
void ConvertToUtf8(std::u16string_view text, std::vector<char>& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) AppendUtf8(NextCodePoint(text, i), out);
    out.push_back('\0');
}

// The most bytes any catalogue text takes in UTF-8, NUL included: every ring slot is reserved to
// this once, so refilling a slot never moves it.
std::size_t LongestUtf8Text() {
    static const std::size_t longest = [] {
        std::size_t most = 0;
        std::vector<char> buffer;
        for (const CatalogRow& row : CatalogRows()) {
            for (std::u16string_view text : {row.key, row.english}) {
                ConvertToUtf8(text, buffer);
                most = std::max(most, buffer.size());
            }
        }
        return most;
    }();
    return longest;
}

// The built catalogue of `language`. Japanese and English are each built once, on first need
// (the static's initialisation is thread-safe), and never change afterwards, so any thread may
// search them while another thread changes SystemLanguage. Other languages get an empty map.
const MessageCatalog& CatalogForLanguage(int language) {
    if (language == kLanguageJapanese) {
        static const MessageCatalog japanese = BuildMessageCatalog(CatalogRows(), kLanguageJapanese);
        return japanese;
    }
    if (language == kLanguageEnglish) {
        static const MessageCatalog english = BuildMessageCatalog(CatalogRows(), kLanguageEnglish);
        return english;
    }
    static const MessageCatalog none;
    return none;
}

// The text of `key` in the current language, or nullptr when the catalogue lacks it. The language
// is read once, so one lookup answers wholly in one language.
const std::u16string_view* FindText(std::u16string_view key) {
    const MessageCatalog& catalog = CatalogForLanguage(SystemLanguage.load(std::memory_order_acquire));
    auto found = catalog.texts.find(key);
    return found == catalog.texts.end() ? nullptr : &found->second;
}

// The ring of GetLocalizedText results of one thread.
struct ResultRing {
    std::array<std::vector<char>, kLocalizedTextRingSize> slots;
    int index = 0;

    ResultRing() {
        for (std::vector<char>& slot : slots) slot.reserve(LongestUtf8Text());
    }
};

// The calling thread's ring, created at its first lookup that finds its key.
ResultRing& ThreadRing() {
    thread_local ResultRing ring;
    return ring;
}

}  // namespace

MessageCatalog BuildMessageCatalog(std::span<const CatalogRow> rows, int language) {
    MessageCatalog catalog;
    catalog.builtForLanguage = language;
    if (language != kLanguageJapanese && language != kLanguageEnglish) return catalog;
    for (const CatalogRow& row : rows) {
        catalog.texts.insert_or_assign(row.key, language == kLanguageJapanese ? row.key : row.english);
    }
    return catalog;
}

const char* GetLocalizedText(std::u16string_view key) {
    const std::u16string_view* text = FindText(key);
    if (!text) return kCatalogErrorText;  // a miss leaves the ring and its index alone
    ResultRing& ring = ThreadRing();
    ring.index = (ring.index + 1) % kLocalizedTextRingSize;
    std::vector<char>& slot = ring.slots[static_cast<std::size_t>(ring.index)];
    ConvertToUtf8(*text, slot);
    return slot.data();
}

const char16_t* GetLocalizedTextW(std::u16string_view key) {
    const std::u16string_view* text = FindText(key);
    return text ? text->data() : kCatalogErrorTextW;
}
