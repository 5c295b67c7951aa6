/*
 * Builds whole movie files in memory from pictures and sound levels: AVI files with raw, Video 1,
 * JPEG or PNG frames, and MP4 or QuickTime files that repeat a single JPEG picture. Each container
 * has a byte builder whose Open reserves a size field and returns its position, and whose Close
 * fills the field in, so nested chunks must be closed from the inside out. AviMovieFile encodes
 * its frames before it writes anything, because the headers need their count and sizes.
 * Mp4MovieFile writes the picture first, because the tables need its offset.
 */
#include "support/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace testsupport {
namespace {

constexpr uint32_t kAviHasIndex = 0x10;
constexpr uint32_t kAviIsInterleaved = 0x100;
constexpr uint32_t kIndexKeyFrame = 0x10;
constexpr uint16_t kWavePcm = 1;

// Little-endian builder for RIFF chunks. Open hands out offsets and not pointers, since the vector
// may move its storage as it grows.
class Bytes {
public:
    void U8(uint8_t v) { data.push_back(v); }
    void U16(uint32_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Exactly four characters are copied, whatever they are, so a tag must have at least four.
    void Tag(const char* fourcc) { data.insert(data.end(), fourcc, fourcc + 4); }
    void Append(const std::vector<uint8_t>& more) { data.insert(data.end(), more.begin(), more.end()); }
    // Starts a chunk (or a list, with its list type): returns where its size goes.
    size_t Open(const char* fourcc, const char* listType = nullptr) {
        Tag(fourcc);
        const size_t at = data.size();
        U32(0);
        if (listType) Tag(listType);
        return at;
    }
    // Writes the chunk's size and pads it to an even length.
    void Close(size_t at) {
        // The four bytes of the size field are not counted, but a list type is, as it was written
        // after that field. The padding byte is left out too: five bytes of content give a size of
        // 5 and take up six. An enclosing chunk, closed later, does count that padding.
        const uint32_t size = static_cast<uint32_t>(data.size() - at - 4);
        for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(size >> (8 * i));
        if (data.size() % 2) U8(0);
    }
    std::vector<uint8_t> data;
};

// Rounds to the nearest whole number before clamping; the bounds are longs because lround returns
// one.
uint8_t Clamp8(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void Rgb(uint32_t pixel, double& r, double& g, double& b) {
    r = (pixel >> 16) & 0xFF;
    g = (pixel >> 8) & 0xFF;
    b = pixel & 0xFF;
}

// Bottom-up rows of B, G, R bytes, each row padded to four bytes.
std::vector<uint8_t> Bgr24Frame(const platform::PixelBuffer& frame) {
    // A row of 3 pixels has 9 bytes and takes 12. The buffer starts out zeroed, so the padding
    // needs no writing.
    const size_t stride = (static_cast<size_t>(frame.width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> out(stride * frame.height, 0);
    for (int y = 0; y < frame.height; ++y) {
        uint8_t* row = out.data() + stride * (frame.height - 1 - y);
        for (int x = 0; x < frame.width; ++x) {
            const uint32_t p = frame.At(x, y);
            row[x * 3] = static_cast<uint8_t>(p);
            row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
        }
    }
    return out;
}

// Y, then U and V of each 2 x 2 block (the mean of its pixels; the blocks of an odd last column
// or row hold fewer), BT.601 studio range, every plane without row padding.
std::vector<uint8_t> I420Frame(const platform::PixelBuffer& frame) {
    const int w = frame.width, h = frame.height;
    std::vector<uint8_t> out;
    // The extra w + h leaves room for the partial blocks of odd sizes: a 3 x 3 frame needs 9 + 4 +
    // 4 = 17 bytes and 19 are reserved.
    out.reserve(static_cast<size_t>(w) * h * 3 / 2 + w + h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double r, g, b;
            Rgb(frame.At(x, y), r, g, b);
            // The three weights add up to 219, so white gives 16 + 219 = 235 and black gives 16.
            out.push_back(Clamp8(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255));
        }
    }
    // V is collected apart because one pass works out both values of a block, while the layout
    // wants the whole U plane before the V plane.
    std::vector<uint8_t> v;
    for (int y = 0; y < h; y += 2) {
        for (int x = 0; x < w; x += 2) {
            double r = 0, g = 0, b = 0;
            int n = 0;
            // k walks the block as (0,0), (1,0), (0,1), (1,1). The first pixel is always inside
            // the frame, so n is at least 1 when the sums are divided.
            for (int k = 0; k < 4; ++k) {
                if (x + k % 2 >= w || y + k / 2 >= h) continue;
                double pr, pg, pb;
                Rgb(frame.At(x + k % 2, y + k / 2), pr, pg, pb);
                r += pr, g += pg, b += pb;
                ++n;
            }
            r /= n, g /= n, b /= n;
            out.push_back(Clamp8(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255));
            v.push_back(Clamp8(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255));
        }
    }
    out.insert(out.end(), v.begin(), v.end());
    return out;
}

// A Video 1 frame at 16 bits: for each 4 x 4 block, rows of blocks from the bottom, a word of
// its colour (RGB555 with the top bit set), or a word that skips the blocks unchanged since
// `before` (when there is one).
std::vector<uint8_t> Video1Frame(const platform::PixelBuffer& frame, const platform::PixelBuffer* before) {
    constexpr uint32_t kSkip = 0x8400;  // plus the blocks skipped, below 0x400
    constexpr uint32_t kOneColour = 0x8000;
    std::vector<uint8_t> out;
    auto word = [&](uint32_t w) {
        out.push_back(static_cast<uint8_t>(w));
        out.push_back(static_cast<uint8_t>(w >> 8));
    };
    uint32_t skipped = 0;
    // Only whole blocks are coded, each by its top left pixel, and that pixel alone is compared
    // with the frame before. A change elsewhere in a block goes unnoticed, so pictures should be
    // made of solid 4 x 4 blocks.
    for (int by = frame.height / 4 - 1; by >= 0; --by) {
        for (int bx = 0; bx < frame.width / 4; ++bx) {
            const uint32_t p = frame.At(bx * 4, by * 4);
            // A skip word has room for a count of 1023. Once a run is that long, the next
            // unchanged block falls through: it writes the run out and is coded by its colour, and
            // a new run can start after it.
            if (before && before->At(bx * 4, by * 4) == p && skipped < 0x3FF) {
                ++skipped;
                continue;
            }
            if (skipped) word(kSkip + skipped);
            skipped = 0;
            const uint32_t rgb555 = ((p >> 19) & 0x1F) << 10 | ((p >> 11) & 0x1F) << 5 | ((p >> 3) & 0x1F);
            word(kOneColour | rgb555);
        }
    }
    // A run that reaches the end of the frame has no coloured block behind it to write it out. A
    // frame equal to the one before, of up to 1023 blocks, becomes this single word.
    if (skipped) word(kSkip + skipped);
    return out;
}

}  // namespace

// The frame rate must not be 0, as it is used as a divisor. The index entries are gathered while
// the chunks are written and come out after the movi list, when their offsets are known.
std::vector<uint8_t> AviMovieFile(const MovieFixture& movie) {
    const bool mjpeg = !movie.jpegFrames.empty();
    const bool png = !mjpeg && !movie.pngFrames.empty();
    const bool encoded = mjpeg || png;
    std::vector<std::vector<uint8_t>> frames = movie.pngFrames;
    for (const JpegFixture& frame : movie.jpegFrames) frames.push_back(JpegFile(frame));
    const int count = static_cast<int>(encoded ? frames.size() : movie.frames.size());
    // The size: the JPEG writer's, or a PNG file's header (big-endian words after "IHDR").
    auto pngSide = [&](size_t at) {
        const std::vector<uint8_t>& f = frames[0];
        // The width is at byte 16, after the 8-byte signature, the chunk length and "IHDR", and
        // the height is at byte 20. A file too short to hold them gives 0.
        return f.size() < at + 4 ? 0 : static_cast<int>(uint32_t{f[at]} << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3]);
    };
    // The first frame alone decides the size in the headers, so the others should match it; with
    // no frames the size is 0.
    const int width = mjpeg ? movie.jpegFrames[0].width : png ? pngSide(16) : count ? movie.frames[0].width : 0;
    const int height = mjpeg ? movie.jpegFrames[0].height : png ? pngSide(20) : count ? movie.frames[0].height : 0;
    const bool yuv = movie.format == MovieFrameFormat::I420;
    const bool video1 = movie.format == MovieFrameFormat::Video1;
    // An interval of 3 makes frames 0, 3 and 6 key frames, and one of 0 makes the first frame the
    // only one. Frame 0 is a key frame either way.
    auto isKey = [&](int i) { return movie.keyFrameInterval > 0 ? i % movie.keyFrameInterval == 0 : i == 0; };
    for (size_t i = 0; !encoded && i < movie.frames.size(); ++i) {
        const platform::PixelBuffer& frame = movie.frames[i];
        // A key frame gets no predecessor, so it skips no blocks. As frame 0 is always one, i - 1
        // never goes below 0.
        if (video1)
            frames.push_back(Video1Frame(frame, isKey(static_cast<int>(i)) ? nullptr : &movie.frames[i - 1]));
        else
            frames.push_back(yuv ? I420Frame(frame) : Bgr24Frame(frame));
    }
    uint32_t frameBytes = 0;  // the largest frame: the buffer a reader needs
    for (const std::vector<uint8_t>& frame : frames) frameBytes = std::max(frameBytes, static_cast<uint32_t>(frame.size()));

    const bool hasSound = !movie.sound.empty();
    const int channels = std::max(movie.soundChannels, 1);
    const uint32_t blockAlign = 2u * channels;
    // Sound levels are interleaved by channel, and a sound frame is one level for each of them.
    // Levels that do not fill a last frame are left out.
    const size_t soundFrames = movie.sound.size() / channels;
    // The division rounds down: 44100 over 24 gives 1837, and the 12 sound frames a second it
    // leaves over go out with the last picture.
    const size_t soundPerFrame = static_cast<size_t>(movie.soundRate / movie.framesPerSecond);

    Bytes out;
    const size_t riff = out.Open("RIFF", "AVI ");
    const size_t headers = out.Open("LIST", "hdrl");
    const size_t avih = out.Open("avih");
    // Microseconds a frame, rounded down: 30 frames a second give 33333. The stream header below
    // has the exact rate.
    out.U32(1000000u / movie.framesPerSecond);
    out.U32(0);
    out.U32(0);
    out.U32(kAviHasIndex | kAviIsInterleaved);
    out.U32(static_cast<uint32_t>(count));
    out.U32(0);
    out.U32(hasSound ? 2 : 1);
    out.U32(frameBytes);
    out.U32(static_cast<uint32_t>(width));
    out.U32(static_cast<uint32_t>(height));
    for (int i = 0; i < 4; ++i) out.U32(0);
    out.Close(avih);

    const size_t videoList = out.Open("LIST", "strl");
    const size_t videoHeader = out.Open("strh");
    out.Tag("vids");
    out.U32(0);  // handler: the format says it
    out.U32(0);
    out.U16(0);
    out.U16(0);
    out.U32(0);
    out.U32(1);  // scale / rate = seconds per frame
    out.U32(static_cast<uint32_t>(movie.framesPerSecond));
    out.U32(0);
    out.U32(static_cast<uint32_t>(count));
    out.U32(frameBytes);
    out.U32(0xFFFFFFFFu);
    out.U32(0);
    out.U16(0);
    out.U16(0);
    out.U16(static_cast<uint32_t>(width));
    out.U16(static_cast<uint32_t>(height));
    out.Close(videoHeader);
    const size_t videoFormat = out.Open("strf");
    // The format is a bitmap header that opens with its own length: the fields from here to the
    // four zeros make 40 bytes.
    out.U32(40);
    out.U32(static_cast<uint32_t>(width));
    out.U32(static_cast<uint32_t>(height));  // positive: BGR rows run bottom-up
    out.U16(1);
    // I420 comes to 12 bits a pixel: 8 for Y, and one U and one V byte shared by four pixels.
    out.U16(yuv ? 12 : video1 ? 16 : 24);
    if (mjpeg)
        out.Tag("MJPG");
    else if (png)
        out.Tag("MPNG");
    else if (yuv)
        out.Tag("I420");
    else if (video1)
        out.Tag("CRAM");
    else
        out.U32(0);  // uncompressed RGB
    out.U32(frameBytes);
    for (int i = 0; i < 4; ++i) out.U32(0);
    out.Close(videoFormat);
    out.Close(videoList);

    if (hasSound) {
        const size_t soundList = out.Open("LIST", "strl");
        const size_t soundHeader = out.Open("strh");
        out.Tag("auds");
        out.U32(0);
        out.U32(0);
        out.U16(0);
        out.U16(0);
        out.U32(0);
        // Rate over scale gives sound frames a second. For 16-bit stereo at 44100 the scale is 4
        // and the rate 176400, so the length below counts sound frames and not bytes.
        out.U32(blockAlign);
        out.U32(static_cast<uint32_t>(movie.soundRate) * blockAlign);
        out.U32(0);
        out.U32(static_cast<uint32_t>(soundFrames));
        out.U32(static_cast<uint32_t>(soundPerFrame * blockAlign));
        out.U32(0xFFFFFFFFu);
        out.U32(blockAlign);
        for (int i = 0; i < 4; ++i) out.U16(0);
        out.Close(soundHeader);
        const size_t soundFormat = out.Open("strf");
        out.U16(kWavePcm);
        out.U16(static_cast<uint32_t>(channels));
        out.U32(static_cast<uint32_t>(movie.soundRate));
        out.U32(static_cast<uint32_t>(movie.soundRate) * blockAlign);
        out.U16(blockAlign);
        out.U16(16);
        out.U16(0);
        out.Close(soundFormat);
        out.Close(soundList);
    }
    out.Close(headers);

    struct IndexEntry {
        const char* id;
        uint32_t offset, size;
    };
    std::vector<IndexEntry> index;
    const size_t movi = out.Open("LIST", "movi");
    const size_t moviStart = movi + 4;  // index offsets count from the "movi" tag
    // The index entry is made before the chunk is opened, so its offset points at the chunk's tag;
    // the first chunk of the list gets 4. The size leaves out the padding byte.
    auto chunk = [&](const char* id, const std::vector<uint8_t>& bytes) {
        index.push_back({id, static_cast<uint32_t>(out.data.size() - moviStart), static_cast<uint32_t>(bytes.size())});
        const size_t at = out.Open(id);
        out.Append(bytes);
        out.Close(at);
    };
    // Runs parallel to `index`: every call of `chunk` needs one push here, or the flags written at
    // the end would belong to the wrong entries.
    std::vector<bool> key;  // of each index entry
    size_t soundAt = 0;
    // With pictures, the last one takes the remaining sound and the loop ends there. The second
    // condition matters when there are none: one round then writes all the sound.
    for (int i = 0; i < count || (hasSound && soundAt < soundFrames); ++i) {
        if (i < count) {
            chunk("00dc", frames[static_cast<size_t>(i)]);
            key.push_back(isKey(i));
        }
        if (!hasSound || soundAt >= soundFrames) continue;
        // The last frame's chunks take whatever sound is left.
        const size_t take = i + 1 >= count ? soundFrames - soundAt : std::min(soundPerFrame, soundFrames - soundAt);
        // A share of 1470 sound frames in pieces of 400 becomes chunks of 400, 400, 400 and 270.
        // If the share is 0 the piece may be 0 too, but the loop below is then not entered.
        const size_t piece = movie.soundFramesPerChunk > 0 ? movie.soundFramesPerChunk : take;
        for (size_t from = soundAt; from < soundAt + take; from += piece) {
            std::vector<uint8_t> pcm;
            // `from` and `piece` count sound frames; multiplying by the channels turns them into
            // positions among the interleaved levels.
            for (size_t s = from * channels; s < std::min(from + piece, soundAt + take) * channels; ++s) {
                const uint16_t v = static_cast<uint16_t>(movie.sound[s]);
                pcm.push_back(static_cast<uint8_t>(v));
                pcm.push_back(static_cast<uint8_t>(v >> 8));
            }
            chunk("01wb", pcm);
            key.push_back(true);
        }
        soundAt += take;
    }
    out.Close(movi);

    const size_t idx1 = out.Open("idx1");
    for (size_t i = 0; i < index.size(); ++i) {
        const IndexEntry& e = index[i];
        out.Tag(e.id);
        out.U32(key[i] ? kIndexKeyFrame : 0);
        out.U32(e.offset);
        out.U32(e.size);
    }
    out.Close(idx1);
    out.Close(riff);
    return out.data;
}

namespace {

// Big-endian boxes of an MP4 file.
class Boxes {
public:
    void U8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) {
        U8(v >> 8);
        U8(v);
    }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Zeros(size_t n) { data.insert(data.end(), n, 0); }
    void Tag(const char* fourcc) { data.insert(data.end(), fourcc, fourcc + 4); }
    // Starts a box (a full box with its version and flags when `flags` >= 0): returns where its
    // size goes.
    size_t Open(const char* type, int flags = -1) {
        // The returned position is the start of the box, because an MP4 box counts its own size
        // field and type. An empty box therefore has size 8, or 12 with a version and flags.
        const size_t at = data.size();
        U32(0);
        Tag(type);
        // The version is the top byte of this word and stays 0 for small flags. Flags of 0 still
        // write the word; the default of -1 leaves it out.
        if (flags >= 0) U32(static_cast<uint32_t>(flags));
        return at;
    }
    void Close(size_t at) {
        const auto size = static_cast<uint32_t>(data.size() - at);
        for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
    }
    // The unity matrix of the movie and track headers.
    void Matrix() {
        // The matrix mixes two fixed-point forms: 0x10000 is 1.0 with 16 fraction bits, and
        // 0x40000000 is 1.0 with 30, in the last column.
        for (uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) U32(v);
    }
    std::vector<uint8_t> data;
};

}  // namespace

namespace {

// One track of an MP4 file: every sample of one size and one tick, the chunks all at one offset.
struct Mp4Track {
    bool sound = false;  // else video of the movie's size in motion JPEG
    uint32_t id = 1;
    uint32_t timescale = 0;  // ticks a second
    uint32_t samples = 0;
    uint32_t sampleSize = 0;
    // Must agree with the fields around it: samplesPerChunk times chunks has to equal samples.
    uint32_t samplesPerChunk = 0;
    uint32_t chunks = 0;
    uint32_t chunkAt = 0;
};

// Writes the headers and sample tables of one track and no media data. The timescale must not be
// 0.
void WriteMp4Track(Boxes& out, const Mp4Fixture& movie, const Mp4Track& track) {
    // The product is taken in 64 bits, since 4294968 samples times 1000 no longer fit in 32. This
    // header counts in the movie's timescale of 1000, while the media header below counts in the
    // track's own.
    const auto durationMs = static_cast<uint32_t>(uint64_t{track.samples} * 1000 / track.timescale);
    const size_t trak = out.Open("trak");
    const size_t tkhd = out.Open("tkhd", 3);  // enabled, in the movie
    out.U32(0);
    out.U32(0);
    out.U32(track.id);
    out.U32(0);
    out.U32(durationMs);
    out.Zeros(8);
    out.U16(0);
    out.U16(track.sound ? 1 : 0);      // alternate group
    out.U16(track.sound ? 0x100 : 0);  // volume
    out.U16(0);
    out.Matrix();
    // Sizes have 16 fraction bits, hence the shift; a sound track has no picture and writes 0.
    out.U32(track.sound ? 0 : static_cast<uint32_t>(movie.width) << 16);
    out.U32(track.sound ? 0 : static_cast<uint32_t>(movie.height) << 16);
    out.Close(tkhd);
    const size_t mdia = out.Open("mdia");
    const size_t mdhd = out.Open("mdhd", 0);
    out.U32(0);
    out.U32(0);
    out.U32(track.timescale);
    // Each sample lasts one tick, so the number of samples is also the duration.
    out.U32(track.samples);
    // Three letters of five bits, each less 0x60: 21, 14 and 4 make 0x55C4.
    out.U16(0x55C4);  // "und"
    out.U16(0);
    out.Close(mdhd);
    // The last byte is an empty name. The box is the same in both places it is used, apart from
    // its two tags.
    auto handler = [&](const char* kind, const char* subtype) {
        const size_t hdlr = out.Open("hdlr", 0);
        out.Tag(kind);
        out.Tag(subtype);
        out.Zeros(12);
        out.U8(0);
        out.Close(hdlr);
    };
    // A minfHandler selects the QuickTime form, which names the handler's kind; otherwise that
    // field is four zero bytes. The literal of zeros works because Tag copies four bytes without
    // looking for a terminator.
    handler(movie.minfHandler ? "mhlr" : "\0\0\0\0", track.sound ? "soun" : "vide");
    const size_t minf = out.Open("minf");
    if (track.sound) {
        const size_t smhd = out.Open("smhd", 0);
        out.Zeros(4);
        out.Close(smhd);
    } else {
        const size_t vmhd = out.Open("vmhd", 1);
        out.Zeros(8);
        out.Close(vmhd);
    }
    if (movie.minfHandler) handler("dhlr", movie.minfHandler);
    const size_t dinf = out.Open("dinf");
    const size_t dref = out.Open("dref", 0);
    out.U32(1);
    out.Close(out.Open("url ", 1));  // the data is in this file
    out.Close(dref);
    out.Close(dinf);
    const size_t stbl = out.Open("stbl");
    const size_t stsd = out.Open("stsd", 0);
    out.U32(1);
    if (track.sound) {
        const size_t entry = out.Open("twos");  // big-endian 16-bit PCM
        out.Zeros(6);
        out.U16(1);  // data reference
        out.Zeros(8);
        out.U16(2);   // channels
        out.U16(16);  // bits
        out.U16(0);
        out.U16(0);
        // The rate has 16 fraction bits, so it must be below 65536 to fit.
        out.U32(static_cast<uint32_t>(movie.soundRate) << 16);
        out.Close(entry);
    } else {
        const size_t entry = out.Open("jpeg");
        out.Zeros(6);
        out.U16(1);  // data reference
        out.Zeros(16);
        out.U16(static_cast<uint32_t>(movie.width));
        out.U16(static_cast<uint32_t>(movie.height));
        out.U32(0x480000);  // 72 dpi
        out.U32(0x480000);
        out.U32(0);
        out.U16(1);  // frames per sample
        out.Zeros(32);
        out.U16(24);
        out.U16(0xFFFF);
        out.Close(entry);
    }
    out.Close(stsd);
    const size_t stts = out.Open("stts", 0);
    // One run covers the track: all the samples, one tick each.
    out.U32(1);
    out.U32(track.samples);
    out.U32(1);
    out.Close(stts);
    const size_t stsc = out.Open("stsc", 0);
    // One run again: from chunk 1 on, every chunk holds samplesPerChunk samples of the first
    // description.
    out.U32(1);
    out.U32(1);
    out.U32(track.samplesPerChunk);
    out.U32(1);
    out.Close(stsc);
    const size_t stsz = out.Open("stsz", 0);
    // A size other than 0 applies to every sample and replaces the table of single sizes. A 0
    // would announce that table, so the picture must not be empty.
    out.U32(track.sampleSize);
    out.U32(track.samples);
    out.Close(stsz);
    const size_t stco = out.Open("stco", 0);
    out.U32(track.chunks);
    // Every chunk points at the same bytes, so with one chunk a sample a long movie costs four
    // bytes a sample here and no further picture data.
    for (uint32_t i = 0; i < track.chunks; ++i) out.U32(track.chunkAt);
    out.Close(stco);
    out.Close(stbl);
    out.Close(minf);
    out.Close(mdia);
    out.Close(trak);
}

}  // namespace

std::vector<uint8_t> Mp4MovieFile(const Mp4Fixture& movie) {
    Boxes out;
    const size_t ftyp = out.Open("ftyp");
    out.Tag(movie.minfHandler ? "qt  " : "isom");
    out.U32(512);
    out.Tag(movie.minfHandler ? "qt  " : "isom");
    out.Tag(movie.minfHandler ? "qt  " : "mp41");
    out.Close(ftyp);
    // The data comes before the moov box so that the picture's offset is known when the chunk
    // tables are written, and nothing has to be patched afterwards.
    const size_t mdat = out.Open("mdat");
    const auto frameAt = static_cast<uint32_t>(out.data.size());
    out.data.insert(out.data.end(), movie.jpegFrame.begin(), movie.jpegFrame.end());
    out.Close(mdat);

    Mp4Track video;
    video.timescale = static_cast<uint32_t>(movie.framesPerSecond);
    video.samples = movie.samples;
    video.sampleSize = static_cast<uint32_t>(movie.jpegFrame.size());
    video.samplesPerChunk = movie.chunkPerSample ? 1 : movie.samples;
    video.chunks = movie.chunkPerSample ? movie.samples : 1;
    video.chunkAt = frameAt;
    Mp4Track sound;
    sound.sound = true;
    sound.id = 2;
    sound.timescale = static_cast<uint32_t>(movie.soundRate);
    sound.samples = movie.soundSamples;
    // Two channels of 16 bits, as the sound description in WriteMp4Track says; change them
    // together.
    sound.sampleSize = 4;
    sound.samplesPerChunk = movie.soundSamples;
    sound.chunks = 1;
    // The sound has no data of its own: its chunk starts at the picture's bytes.
    sound.chunkAt = frameAt;

    // Both quotients are worked out even when there are no sound samples, so the sound rate must
    // not be 0 for a silent movie either.
    const auto durationMs = static_cast<uint32_t>(
        std::max(uint64_t{video.samples} * 1000 / video.timescale, uint64_t{sound.samples} * 1000 / sound.timescale));
    const size_t moov = out.Open("moov");
    const size_t mvhd = out.Open("mvhd", 0);
    out.U32(0);
    out.U32(0);
    // A timescale of 1000 makes the movie's and the tracks' header durations milliseconds.
    out.U32(1000);
    out.U32(durationMs);
    out.U32(0x10000);  // rate 1.0
    out.U16(0x100);    // volume 1.0
    out.Zeros(10);
    out.Matrix();
    out.Zeros(24);
    out.U32(3);  // the next track's number
    out.Close(mvhd);
    WriteMp4Track(out, movie, video);
    if (movie.soundSamples > 0) WriteMp4Track(out, movie, sound);
    out.Close(moov);
    return out.data;
}

// Colours are given as 0xRRGGBB; the top byte is forced to opaque.
std::vector<platform::PixelBuffer> SolidFrames(int width, int height, const std::vector<uint32_t>& colours) {
    std::vector<platform::PixelBuffer> frames;
    for (uint32_t colour : colours) frames.emplace_back(width, height, 0xFF000000u | colour);
    return frames;
}

// A staircase that starts at one step, not at silence: with a period of 100 and a step of 1000,
// levels 0 to 99 are 1000 and levels 100 to 199 are 2000. The period must not be 0, and the
// highest stair has to fit in 16 bits, so a step of 1000 allows 32 periods.
std::vector<int16_t> SteppedLevels(int frames, int periodFrames, int16_t step) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) out[static_cast<size_t>(i)] = static_cast<int16_t>((i / periodFrames + 1) * step);
    return out;
}

}  // namespace testsupport
