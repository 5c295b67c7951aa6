/*
 * Checks the building blocks of the archive format one by one: checksum and key, XOR scrambling,
 * LZ and Huffman decoding, the stored length of an entry, and name lookup with wildcards. Streams
 * written by hand pin down single rules and kinds of damage, while larger inputs go through the
 * encoders of the test support code and must come back unchanged. The decoders return the decoded
 * size, or -1 for a stream they refuse, and with a null output they report the size without
 * writing.
 */
#include "data/archive_format.h"

#include <gtest/gtest.h>

#include <random>

#include "data/archive_reader.h"
#include "support/archive_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts the 9-byte header in front of a body: decoded size and packed size, both low byte first,
// then the escape byte. The packed size counts the header too, so a body of 4 bytes is announced
// as 13.
Bytes LzStream(uint32_t decodedSize, uint8_t escape, const Bytes& body) {
    Bytes out;
    const uint32_t packed = static_cast<uint32_t>(body.size() + 9);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(decodedSize >> (8 * i)));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(packed >> (8 * i)));
    out.push_back(escape);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Leaves `out` with just the decoded bytes, and empty on failure. The return value is passed on
// because an empty `out` alone cannot tell a refused stream (-1) from an empty one (0).
int64_t DecodeLz(const Bytes& stream, Bytes& out, size_t capacity = 4096) {
    out.assign(capacity, 0);
    const int64_t n = ArchiveLzDecode(stream.data(), stream.size(), out.data(), out.size());
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return n;
}

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ArchiveFormat, CrcAndKeysAgreeWithTheIndependentWriter) {
    EXPECT_EQ(ArchiveCrc32("123456789", 9), 0xCBF43926u);  // the standard check value
    // Lengths below, at and above 4 bytes, since the padding rule changes there. The expected key
    // comes from the writer's own implementation, so a mistake has to be made twice to pass.
    for (std::string key : {"", "ab", "abc", "abcd", "KQZWLMTR", "a much longer key string of the game"}) {
        const ArchiveKey ours = MakeArchiveKey(key);
        EXPECT_EQ(Bytes(ours.begin(), ours.end()), testsupport::WriterArchiveKey(key)) << key;
    }
    // Shorter than 4 bytes: the padding constant is appended; 4 bytes are used as they are.
    EXPECT_EQ(MakeArchiveKey("abc"), MakeArchiveKey("abcKQZWLMTR"));
    EXPECT_NE(MakeArchiveKey("abcd"), MakeArchiveKey("abcdKQZWLMTR"));
}

TEST(ArchiveFormat, XorUsesTheKeyFromThePositionAndUndoesItself) {
    const ArchiveKey key = MakeArchiveKey("game key");
    // A fixed seed gives the same data on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (uint64_t length : {0, 1, 6, 7, 55, 56, 57, 200}) {
        // The key has 7 bytes and the start position picks the first: 3 starts at byte 3, 10000 at
        // byte 4 (10000 - 1428 * 7) and 2^40 at byte 2. A position cut to 32 bits would turn 2^40
        // into 0 and start at byte 0.
        for (uint64_t position : {uint64_t{0}, uint64_t{3}, uint64_t{10000}, uint64_t{1} << 40}) {
            Bytes data(length);
            for (auto& b : data) b = static_cast<uint8_t>(random());
            Bytes scrambled = data;
            XorArchiveData(scrambled.data(), length, position, key);
            for (uint64_t i = 0; i < length; ++i)
                ASSERT_EQ(scrambled[i], data[i] ^ key[(position + i) % 7]) << length << " at " << position;
            // The position must be the same as in the first pass; another one would apply other
            // key bytes and not restore the data.
            XorArchiveData(scrambled.data(), length, position, key);
            EXPECT_EQ(scrambled, data);
        }
    }
}

// One hand-written stream. The length of `expected` also becomes the decoded size in the header,
// and for damaged streams that length is all it serves for.
struct LzCase {
    const char* name;
    uint8_t escape;
    Bytes body;
    Bytes expected;
};

TEST(ArchiveLzDecode, DecodesLiteralsEscapesAndMatches) {
    // A match is the escape byte, a code, an optional length byte, then the distance bytes, low
    // byte first. The upper five bits of the code hold the length less 4, bit 2 announces the
    // length byte, and the low two bits choose the distance form. A code equal to the escape byte
    // would read as an escape pair, so codes from that value up are written one higher.
    const LzCase cases[] = {
        // Distance 1 (stored 0), length 10 (c >> 3 = 6): repeats the previous byte ten times.
        {"distance 1 repeats", 0xFF, {'A', 0xFF, 6 << 3, 0}, Repeat('A', 11)},
        {"escape pair is the escape byte", 0x41, {'x', 0x41, 0x41, 'y'}, {'x', 0x41, 'y'}},
        // A code below the escape byte is taken as it is; one above is lowered by one first.
        {"code below escape kept", 0x80, {'a', 'b', 0x80, (1 << 3) | 0, 1}, {'a', 'b', 'a', 'b', 'a', 'b', 'a'}},
        {"code above escape lowered", 0x00, {'a', 'b', 0x00, ((1 << 3) | 0) + 1, 1}, {'a', 'b', 'a', 'b', 'a', 'b', 'a'}},
        // Bit 2: one more byte adds (byte << 5) to the length: 8 + 32 + 4 = 44.
        {"length extension", 0xFF, {'z', 0xFF, (8 << 3) | 4, 1, 0}, Repeat('z', 45)},
        // Two distance bytes: distance 0x0102 + 1.
        {"two distance bytes", 0xFF,
         Concat({Repeat('q', 0x103), {0xFF, (0 << 3) | 1, 0x02, 0x01}}), Repeat('q', 0x103 + 4)},
        // The low bits 3 carry no distance bytes: the previous match's distance plus one, and 1
        // for the first match of the stream (the byte after the code is a literal again).
        {"no distance bytes, first match", 0xFF, {'a', 0xFF, (0 << 3) | 3, 'b'}, {'a', 'a', 'a', 'a', 'a', 'b'}},
        {"no distance bytes, after a match", 0xFF,
         {'a', 'b', 0xFF, (0 << 3) | 0, 1, 0xFF, (1 << 3) | 3},
         {'a', 'b', 'a', 'b', 'a', 'b', 'b', 'a', 'b', 'b', 'a'}},
        {"no distance bytes after an escape pair", 0xFF, {'a', 0xFF, 0xFF, 0xFF, 3}, {'a', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const LzCase& c : cases) {
        const Bytes stream = LzStream(static_cast<uint32_t>(c.expected.size()), c.escape, c.body);
        Bytes out;
        // The size-only call, with which a caller can find out how much room the second call
        // needs.
        EXPECT_EQ(ArchiveLzDecode(stream.data(), stream.size(), nullptr, 0), static_cast<int64_t>(c.expected.size()))
            << c.name;
        EXPECT_EQ(DecodeLz(stream, out), static_cast<int64_t>(c.expected.size())) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(ArchiveLzDecode, RefusesDamagedStreams) {
    // In the first case code 0 copies 4 bytes from distance 5 + 1 = 6 when one byte has been
    // written. In the third, 1 literal and a match of 10 make 11 bytes where 5 are announced.
    const LzCase cases[] = {
        {"distance before the start", 0xFF, {'a', 0xFF, 0, 5}, Repeat('a', 5)},
        {"repeated distance before the start", 0xFF, {0xFF, 3}, Repeat('a', 4)},
        {"match past the announced size", 0xFF, {'a', 0xFF, 6 << 3, 0}, Repeat('a', 5)},
        {"escape at the end", 0xFF, {'a', 0xFF}, Repeat('a', 1)},
        {"missing distance byte", 0xFF, {'a', 0xFF, 6 << 3}, Repeat('a', 11)},
        {"missing length byte", 0xFF, {'a', 0xFF, 4}, Repeat('a', 40)},
        {"output short of the announced size", 0xFF, {'a', 'b'}, Repeat('a', 3)},
        {"literals past the announced size", 0xFF, {'a', 'b', 'c'}, Repeat('a', 2)},
    };
    for (const LzCase& c : cases) {
        const Bytes stream = LzStream(static_cast<uint32_t>(c.expected.size()), c.escape, c.body);
        Bytes out;
        // DecodeLz offers 4096 bytes, far more than any of these announce, so the refusal comes
        // from the stream and not from lack of room.
        EXPECT_EQ(DecodeLz(stream, out), -1) << c.name;
    }
    Bytes out(16);
    // Twelve bytes in all: 9 of header and 3 literals. Each call below spoils one length and
    // leaves the stream itself intact.
    const Bytes good = LzStream(3, 0xFF, {'a', 'b', 'c'});
    EXPECT_EQ(ArchiveLzDecode(good.data(), 8, out.data(), out.size()), -1);                // header cut short
    EXPECT_EQ(ArchiveLzDecode(good.data(), good.size() - 1, out.data(), out.size()), -1);  // packed size > input
    EXPECT_EQ(ArchiveLzDecode(good.data(), good.size(), out.data(), 2), -1);               // no room
}

// Writes the Huffman header by hand, most significant bit first.
struct HeaderBits {
    Bytes bytes;
    // Bits written so far; its remainder by 8 is the next free position in the last byte, counted
    // from the top bit.
    size_t used = 0;
    // Put(1, 6) followed by Put(2, 2) writes 000001 and 10, which is the byte 0x06.
    void Put(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i, ++used) {
            // New bytes start at zero, so unused bits at the end stay 0 and whole bytes can simply
            // be appended after the header.
            if (used % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (used % 8));
        }
    }
};

// 256 equal weights make a balanced tree eight levels deep, so each code is one byte and equals
// its symbol.
TEST(ArchiveHuffmanDecode, EqualWeightsGiveEightBitCodesInSymbolOrder) {
    HeaderBits h;
    h.Put(1, 6), h.Put(2, 2);  // decoded size 2 in 2 bits
    h.Put(1, 6), h.Put(2, 2);  // coded size 2 (not used)
    h.Put(1, 3), h.Put(0, 1), h.Put(5, 4);  // first weight 5, in 2 * 1 + 2 bits
    // A width field of 0 means 2 bits, so each of the 255 entries takes 3 + 1 + 2 = 6 bits. With
    // the 24 bits before them the header has 1554 bits and fills 195 bytes; the codes begin at the
    // next whole byte.
    for (int i = 1; i < 256; ++i) h.Put(0, 3), h.Put(0, 1), h.Put(0, 2);  // each further: +0
    Bytes stream = h.bytes;
    stream.push_back(0x00);  // symbol 0: eight 0 bits
    stream.push_back(0xFF);  // symbol 255: eight 1 bits
    Bytes out(2);
    ASSERT_EQ(ArchiveHuffmanDecode(stream.data(), stream.size(), out.data(), out.size()), 2);
    EXPECT_EQ(out, (Bytes{0, 255}));
    EXPECT_EQ(ArchiveHuffmanDecode(stream.data(), stream.size(), nullptr, 0), 2);
    EXPECT_EQ(ArchiveHuffmanDecode(stream.data(), stream.size() - 1, out.data(), out.size()), -1);  // bits run out
    EXPECT_EQ(ArchiveHuffmanDecode(stream.data(), stream.size(), out.data(), 1), -1);              // no room
    EXPECT_EQ(ArchiveHuffmanDecode(stream.data(), 20, out.data(), out.size()), -1);                // header cut
}

TEST(ArchiveCodecs, RoundTripThroughTheWritersEncoders) {
    std::mt19937 random(11);
    std::vector<std::pair<const char*, Bytes>> inputs;
    inputs.push_back({"empty", {}});
    inputs.push_back({"one byte", {42}});
    inputs.push_back({"one value only", Repeat(7, 5000)});
    Bytes noise(20000);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    inputs.push_back({"noise", noise});
    Bytes text;
    const std::string words[] = {"map ", "event ", "picture ", "\\cself[1] ", "Game.dat ", "\r\n"};
    while (text.size() < 60000) {
        const std::string& w = words[random() % 6];
        text.insert(text.end(), w.begin(), w.end());
    }
    inputs.push_back({"text", text});
    // Weights in a Fibonacci series make codes far longer than one table look-up resolves.
    Bytes skewed;
    uint32_t a = 1, b = 1;
    // Symbol 0 occurs once, symbol 1 once, symbol 2 twice, symbol 3 three times and so on, 46367
    // bytes in all.
    for (int symbol = 0; symbol < 22; ++symbol) {
        skewed.insert(skewed.end(), a, static_cast<uint8_t>(symbol));
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    // Mixes rare and frequent symbols, so that long and short codes follow each other instead of
    // standing in runs.
    std::shuffle(skewed.begin(), skewed.end(), random);
    inputs.push_back({"long codes", skewed});
    for (const auto& [name, data] : inputs) {
        const Bytes huffman = testsupport::EncodeArchiveHuffman(data);
        Bytes out(data.size());
        EXPECT_EQ(ArchiveHuffmanDecode(huffman.data(), huffman.size(), out.data(), out.size()),
                  static_cast<int64_t>(data.size()))
            << name;
        EXPECT_EQ(out, data) << name;
        const Bytes lz = testsupport::EncodeArchiveLz(data);
        Bytes unpacked;
        // The capacity is exactly the data's size, so the decoder has to manage without spare
        // room. For the empty input it is 0, and 0 is also the expected result.
        EXPECT_EQ(DecodeLz(lz, unpacked, data.size()), static_cast<int64_t>(data.size())) << name;
        EXPECT_EQ(unpacked, data) << name;
    }
}

TEST(ArchiveFormat, StoredFormCodesBothEndsOfLargeEntries) {
    // One entry is altered step by step, so each expectation also depends on the sizes set before
    // it; moving a step changes the numbers.
    ArchiveFileEntry entry;
    entry.size = 10000;
    entry.huffmanSize = 3000;
    // n = 4: the first and last 4096 bytes are coded, the middle 1808 follow as they are.
    std::optional<ArchiveStoredForm> form = ArchiveStoredFormOf(entry, 4);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->partial);
    EXPECT_EQ(form->endBytes, 4096u);
    EXPECT_EQ(form->storedLength, 3000u + 1808u);
    // Whole coding when asked for, or when the entry is no longer than both ends together.
    EXPECT_FALSE(ArchiveStoredFormOf(entry, 255)->partial);
    // Exactly twice 4096: no middle would be left, so the entry is coded whole.
    entry.size = 8192;
    EXPECT_FALSE(ArchiveStoredFormOf(entry, 4)->partial);
    EXPECT_EQ(ArchiveStoredFormOf(entry, 4)->storedLength, 3000u);
    // LZ entries are coded from their LZ size; a size 0 entry stores nothing.
    entry.lzSize = 20000;
    // The middle is now taken from the LZ size: 20000 - 8192 = 11808 bytes follow the 3000 coded
    // ones.
    EXPECT_EQ(ArchiveStoredFormOf(entry, 4)->storedLength, 3000u + 20000u - 8192u);
    entry.size = 0;
    // The LZ and Huffman sizes are still set here; the entry's own size of 0 decides.
    EXPECT_EQ(ArchiveStoredFormOf(entry, 4)->storedLength, 0u);
    // Sizes whose sum overflows are damage.
    entry.size = 1;
    entry.lzSize = kArchiveNone - 1;
    entry.huffmanSize = kArchiveNone - 1;
    EXPECT_FALSE(ArchiveStoredFormOf(entry, 1));
}

TEST(ArchiveFormat, LookupNamesAreUpperCasedPaddedAndSummed) {
    struct Case {
        uint32_t codePage;
        std::string component;
        std::string words;
        uint16_t units;
    };
    // Names are padded to 4-byte units with at least one zero byte, so the units are length / 4 +
    // 1: 3 bytes give 1 unit, 8 bytes give 3 and an empty name gives 1.
    const Case cases[] = {
        {65001, "abc", std::string("ABC\0", 4), 1},
        {65001, "Game.dat", std::string("GAME.DAT\0\0\0\0", 12), 3},
        {65001, "", std::string(4, '\0'), 1},
        // Code page 932: trail bytes that look like "\" or a lower-case letter stay as they are.
        {932, "\x95\x5C" "a", std::string("\x95\x5C" "A\0", 4), 1},
        {932, "\x83\x61" "b", std::string("\x83\x61" "B\0", 4), 1},
        {65001, "\xE3\x81\x82x", std::string("\xE3\x81\x82X\0\0\0\0", 8), 2},
    };
    for (const Case& c : cases) {
        const ArchiveLookupName name = MakeArchiveLookupName(c.codePage, c.component);
        EXPECT_EQ(name.words, c.words) << c.component;
        EXPECT_EQ(name.units, c.units) << c.component;
        uint16_t sum = 0;
        // Bytes count as 0 to 255. Without the inner cast, bytes from 0x80 up would be negative
        // where char is signed. "ABC" sums to 65 + 66 + 67 = 198, and the padding adds nothing.
        for (char ch : c.words) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(ch));
        EXPECT_EQ(name.checkSum, sum) << c.component;
    }
    // The second byte equals a backslash but belongs to one double-byte character, so a path must
    // not be split there.
    EXPECT_FALSE(IsArchiveSeparatorAt(932, "\x95\x5C", 0));
    EXPECT_EQ(ArchiveCharLength(932, "\x95\x5C", 0), 2u);
    EXPECT_EQ(NormaliseArchiveCodePage(65001), 65001u);
    EXPECT_EQ(NormaliseArchiveCodePage(437), 932u);
}

TEST(ArchiveFormat, WildcardsMatchLikeAFileSearch) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A "*" may have to give way and try again: "*.PNG" on "A.B.PNG" cannot stop at the first dot.
    // It also matches nothing at all, while "?" needs exactly one character.
    const Case cases[] = {
        {"*", "ANYTHING.PNG", true},       {"*", "", true},
        {"*.PNG", "A.PNG", true},          {"*.PNG", "A.B.PNG", true},
        {"*.PNG", "A.PNGX", false},        {"?.PNG", "A.PNG", true},
        {"?.PNG", "AB.PNG", false},        {"A**B", "AXXB", true},
        {"A*B*C", "AXBYBZC", true},        {"GAME.DAT", "GAME.DAT", true},
        {"GAME.DAT", "GAME.DA", false},    {"ICON???.PNG", "ICON001.PNG", true},
        {"ICON???.PNG", "ICON0001.PNG", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchArchiveWildcard(65001, c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
    // "?" takes a whole double-byte character.
    EXPECT_TRUE(MatchArchiveWildcard(932, "?.TXT", "\x82\xA0.TXT"));
    // The last separator of either kind divides folder from pattern. Both halves come back in
    // upper case, the form the names in the table above have.
    const ArchiveFindPath split = SplitArchiveFindPath(65001, "BasicData\\sub/icon*.png");
    EXPECT_EQ(split.folder, "BASICDATA\\SUB");
    EXPECT_EQ(split.pattern, "ICON*.PNG");
}

}  // namespace
