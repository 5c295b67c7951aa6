#include "support/jpeg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "support/file_bytes.h"

namespace testsupport {
namespace {

// The Huffman tables: every symbol has a 4-bit code, its index in the table. DC symbols are the
// difference categories 0..11; AC symbols are the end-of-band runs EOB0..EOB14 (run class in the
// high nibble), and EOB0 is also the baseline end of block.
constexpr int kDcSymbols = 12;
constexpr int kAcSymbols = 15;
constexpr int kCodeLength = 4;
// The longest end-of-band run one symbol codes (EOB14 with 14 extra bits).
constexpr int kMaxEndOfBandRun = 32767;
// The most blocks an MCU of an interleaved scan may hold.
constexpr int kMaxBlocksInMcu = 10;

struct Component {
    int id;
    int across;  // sampling factors
    int down;
};

struct Scan {
    std::vector<int> components;  // indexes into the frame's components
    int start, end, high, low;    // spectral selection and successive approximation
};

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<uint8_t>(byte_ << 1 | ((bits >> i) & 1));
            if (++filled_ == 8) Emit();
        }
    }
    // Pads the last byte with 1 bits, as the format asks.
    void Flush() {
        while (filled_ != 0) Put(1, 1);
    }

private:
    void Emit() {
        out_.push_back(byte_);
        if (byte_ == 0xFF) out_.push_back(0x00);  // a data byte 0xFF is followed by a stuffed zero
        byte_ = 0;
        filled_ = 0;
    }
    std::vector<uint8_t>& out_;
    uint8_t byte_ = 0;
    int filled_ = 0;
};

void Marker(std::vector<uint8_t>& out, uint8_t code) {
    out.push_back(0xFF);
    out.push_back(code);
}

// A marker segment: the marker, its length (which counts itself) and its bytes.
void Segment(std::vector<uint8_t>& out, uint8_t code, const std::vector<uint8_t>& body) {
    Marker(out, code);
    PutBigEndian(out, static_cast<int>(body.size()) + 2, 2);
    out.insert(out.end(), body.begin(), body.end());
}

// The category of a difference and its extra bits.
void PutValue(BitWriter& bits, int value) {
    const int magnitude = std::abs(value);
    int category = 0;
    while ((1 << category) <= magnitude) ++category;
    bits.Put(static_cast<uint32_t>(category), kCodeLength);
    if (category) bits.Put(static_cast<uint32_t>(value > 0 ? value : value + (1 << category) - 1), category);
}

void PutEndOfBandRuns(BitWriter& bits, int64_t blocks) {
    while (blocks > 0) {
        const int run = static_cast<int>(std::min<int64_t>(blocks, kMaxEndOfBandRun));
        int size = 0;
        while ((2 << size) <= run) ++size;
        bits.Put(static_cast<uint32_t>(size), kCodeLength);
        if (size) bits.Put(static_cast<uint32_t>(run - (1 << size)), size);
        blocks -= run;
    }
}

uint8_t Clamp8(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// The sample of component `c` for colour `value` (0xRRGGBB, or the bytes C, M, Y, K as stored).
int SampleOf(JpegColour colour, int c, uint32_t value) {
    if (colour == JpegColour::Cmyk || (colour == JpegColour::Ycck && c == 3))
        return static_cast<int>((value >> (24 - 8 * c)) & 0xFF);
    // YCCK: the decoder gives back 255 - R as the stored C, and so on.
    if (colour == JpegColour::Ycck) value = ~(value >> 8) & 0xFFFFFF;
    const double r = (value >> 16) & 0xFF, g = (value >> 8) & 0xFF, b = value & 0xFF;
    if (c == 0) return Clamp8(0.299 * r + 0.587 * g + 0.114 * b);
    if (c == 1) return Clamp8(-0.168736 * r - 0.331264 * g + 0.5 * b + 128);
    return Clamp8(0.5 * r - 0.418688 * g - 0.081312 * b + 128);
}

class Encoder {
public:
    explicit Encoder(const JpegFixture& jpeg) : jpeg_(jpeg) {
        const int n = jpeg.colour == JpegColour::Grey ? 1 : jpeg.colour == JpegColour::YCbCr ? 3 : 4;
        const int luma = jpeg.colour == JpegColour::YCbCr && jpeg.halfChroma ? 2 : 1;
        for (int c = 0; c < n; ++c) {
            JpegSampling sampling = {c == 0 ? luma : 1, c == 0 ? luma : 1};
            if (static_cast<size_t>(c) < jpeg.sampling.size()) sampling = jpeg.sampling[static_cast<size_t>(c)];
            components_.push_back({c + 1, sampling.across, sampling.down});
            maxAcross_ = std::max(maxAcross_, sampling.across);
            maxDown_ = std::max(maxDown_, sampling.down);
            blocksInMcu_ += sampling.across * sampling.down;
        }
        mcusAcross_ = (jpeg.width + 8 * maxAcross_ - 1) / (8 * maxAcross_);
        mcusDown_ = (jpeg.height + 8 * maxDown_ - 1) / (8 * maxDown_);
    }

    std::vector<uint8_t> File() {
        std::vector<uint8_t> out;
        Marker(out, 0xD8);
        if (jpeg_.colour == JpegColour::Cmyk || jpeg_.colour == JpegColour::Ycck) {
            // Adobe, version 100, no flags, transform 0 (CMYK as stored) or 2 (YCCK)
            const uint8_t transform = jpeg_.colour == JpegColour::Ycck ? 2 : 0;
            Segment(out, 0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform});
        } else {
            Segment(out, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
        }
        std::vector<uint8_t> quant(65, 1);
        quant[0] = 0;  // 8-bit table 0, every step 1
        Segment(out, 0xDB, quant);
        std::vector<uint8_t> frame = {8};  // bits per sample
        PutBigEndian(frame, static_cast<uint32_t>(jpeg_.height), 2);
        PutBigEndian(frame, static_cast<uint32_t>(jpeg_.width), 2);
        frame.push_back(static_cast<uint8_t>(components_.size()));
        for (const Component& c : components_) {
            frame.push_back(static_cast<uint8_t>(c.id));
            frame.push_back(static_cast<uint8_t>(c.across << 4 | c.down));
            frame.push_back(0);  // quantisation table 0
        }
        Segment(out, jpeg_.progressive ? 0xC2 : 0xC0, frame);
        std::vector<uint8_t> tables = {0x00};  // DC table 0
        for (int length = 1; length <= 16; ++length) tables.push_back(length == kCodeLength ? kDcSymbols : 0);
        for (int s = 0; s < kDcSymbols; ++s) tables.push_back(static_cast<uint8_t>(s));
        tables.push_back(0x10);  // AC table 0
        for (int length = 1; length <= 16; ++length) tables.push_back(length == kCodeLength ? kAcSymbols : 0);
        for (int s = 0; s < kAcSymbols; ++s) tables.push_back(static_cast<uint8_t>(s << 4));
        Segment(out, 0xC4, tables);

        if (jpeg_.withPicture) {
            for (const Scan& scan : Script()) WriteScan(out, scan);
        }
        for (int i = 0; i < jpeg_.emptyScans; ++i) {
            const int c = i % static_cast<int>(components_.size());
            ScanHeader(out, {{c}, 1, 63, 0, 0});
        }
        Marker(out, 0xD9);
        return out;
    }

private:
    std::vector<Scan> Script() const {
        std::vector<int> all;
        for (size_t c = 0; c < components_.size(); ++c) all.push_back(static_cast<int>(c));
        if (!jpeg_.progressive) return {{all, 0, 63, 0, 0}};
        std::vector<Scan> script;
        // The DC scans: all the components in one, unless their MCU would hold too many blocks.
        const auto dc = [&](int high, int low) {
            if (blocksInMcu_ <= kMaxBlocksInMcu) {
                script.push_back({all, 0, 0, high, low});
                return;
            }
            for (int c : all) script.push_back({{c}, 0, 0, high, low});
        };
        if (jpeg_.colour == JpegColour::YCbCr) {
            dc(0, 1);
            script.insert(
                script.end(),
                {{{0}, 1, 5, 0, 2}, {{2}, 1, 63, 0, 1}, {{1}, 1, 63, 0, 1}, {{0}, 6, 63, 0, 2}, {{0}, 1, 63, 2, 1}});
            dc(1, 0);
            script.insert(script.end(), {{{2}, 1, 63, 1, 0}, {{1}, 1, 63, 1, 0}, {{0}, 1, 63, 1, 0}});
            return script;
        }
        dc(0, 1);
        const int bands[3][4] = {{1, 5, 0, 2}, {6, 63, 0, 2}, {1, 63, 2, 1}};
        for (const auto& band : bands)
            for (int c : all) script.push_back({{c}, band[0], band[1], band[2], band[3]});
        dc(1, 0);
        for (int c : all) script.push_back({{c}, 1, 63, 1, 0});
        return script;
    }

    void ScanHeader(std::vector<uint8_t>& out, const Scan& scan) const {
        std::vector<uint8_t> body = {static_cast<uint8_t>(scan.components.size())};
        for (int c : scan.components) {
            body.push_back(static_cast<uint8_t>(components_[c].id));
            body.push_back(0x00);  // DC and AC table 0
        }
        body.push_back(static_cast<uint8_t>(scan.start));
        body.push_back(static_cast<uint8_t>(scan.end));
        body.push_back(static_cast<uint8_t>(scan.high << 4 | scan.low));
        Segment(out, 0xDA, body);
    }

    // The quantised DC coefficient of a block: 8 (sample - 128) with quantisation 1.
    int Dc(int c, int blockX, int blockY) const {
        const Component& k = components_[c];
        const int x = std::min(blockX * 8 * maxAcross_ / k.across, jpeg_.width - 1);
        const int y = std::min(blockY * 8 * maxDown_ / k.down, jpeg_.height - 1);
        return 8 * (SampleOf(jpeg_.colour, c, jpeg_.colourAt(x, y)) - 128);
    }

    // Calls `visit(component, blockX, blockY)` for the scan's blocks in the order they are coded.
    template <typename Visit>
    void ForEachBlock(const Scan& scan, Visit visit) const {
        if (scan.components.size() == 1) {
            const int c = scan.components[0];
            const Component& k = components_[c];
            const int width = (jpeg_.width * k.across + maxAcross_ - 1) / maxAcross_;
            const int height = (jpeg_.height * k.down + maxDown_ - 1) / maxDown_;
            for (int by = 0; by < (height + 7) / 8; ++by)
                for (int bx = 0; bx < (width + 7) / 8; ++bx) visit(c, bx, by);
            return;
        }
        for (int my = 0; my < mcusDown_; ++my)
            for (int mx = 0; mx < mcusAcross_; ++mx)
                for (int c : scan.components)
                    for (int v = 0; v < components_[c].down; ++v)
                        for (int h = 0; h < components_[c].across; ++h)
                            visit(c, mx * components_[c].across + h, my * components_[c].down + v);
    }

    void WriteScan(std::vector<uint8_t>& out, const Scan& scan) const {
        ScanHeader(out, scan);
        if (!jpeg_.scanData) return;
        BitWriter bits(out);
        std::vector<int> predictions(components_.size(), 0);
        if (scan.start > 0) {  // every AC coefficient is 0: the band ends at once in every block
            int64_t blocks = 0;
            ForEachBlock(scan, [&](int, int, int) { ++blocks; });
            PutEndOfBandRuns(bits, blocks);
        } else {
            ForEachBlock(scan, [&](int c, int bx, int by) {
                const int dc = Dc(c, bx, by) >> scan.low;  // an arithmetic shift, as the encoder does
                if (scan.high > 0) {
                    bits.Put(static_cast<uint32_t>(dc & 1), 1);
                    return;
                }
                PutValue(bits, dc - predictions[c]);
                predictions[c] = dc;
                if (!jpeg_.progressive) bits.Put(0, kCodeLength);  // end of block
            });
        }
        bits.Flush();
    }

    const JpegFixture& jpeg_;
    std::vector<Component> components_;
    int maxAcross_ = 1, maxDown_ = 1, mcusAcross_ = 0, mcusDown_ = 0, blocksInMcu_ = 0;
};

}  // namespace

std::vector<uint8_t> JpegFile(const JpegFixture& jpeg) {
    return Encoder(jpeg).File();
}

}  // namespace testsupport
