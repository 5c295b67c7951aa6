// Decoding PNG, JPEG and BMP files held in memory into premultiplied pixels, and writing JPEG
// files. Everything read from a file is checked against the file's size before use.
#include <png.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/files.h"
#include "platform/graphics_internal.h"
#include "platform/image_codec.h"
#include "platform/jpeg_scans.h"
#include "platform/png_chunks.h"

namespace platform {
namespace {

using gfx::IsAllowedSize;

thread_local ImageDecodeWork lastWork;

uint32_t Premultiply(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (blend::Mul255(r, a) << 16) | (blend::Mul255(g, a) << 8) | blend::Mul255(b, a);
}

// ---------------------------------------------------------------------------------------------
// PNG, through libpng's progressive reader, fed the file through PngChunkFilter. libpng's
// readers of whole files inflate all the image data there is, also past the last row, and
// deflate gives up to about a thousand bytes for one: a file of a few hundred kilobytes asked for
// hundreds of megabytes of inflating. Fed piece by piece, the reader is given nothing more once
// the last row has arrived, and within a piece it stops inflating one row past the image by
// itself. It is set up with the transforms and gamma handling of libpng's simplified reader for
// 8-bit BGRA, so that pixels come out as that reader gives them (except that it puts the rows of
// interlaced 16-bit images out of place).

// What the reader's callbacks fill in. Plain data: libpng leaves its frames by longjmp.
struct PngRead {
    bool infoRead = false;  // the header chunks are read: the first image data is next
    bool refused = false;   // the image is too large, or the transforms give no 8-bit BGRA
    bool rowsDone = false;  // the last row (of the last pass, when interlaced) has arrived
    png_uint_32 width = 0, height = 0;
    int lastPass = 0;
    uint8_t* pixels = nullptr;  // width x height BGRA words, set once the header chunks are read
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void IgnorePngWarning(png_structp, png_const_charp) {}

// What libpng's simplified reader asks of the reader for 8-bit BGRA output: everything expanded
// to 8-bit RGBA in B, G, R, A order, with opaque alpha where the file has none. An 8-bit file
// without gamma information is taken as sRGB and left as it is; a 16-bit one is taken as linear
// and encoded as sRGB; a file that tells its gamma (gAMA, sRGB, or a profile libpng knows as sRGB)
// is encoded from that gamma.
void SetBgraTransforms(png_structp png, png_infop info) {
    const int colourType = png_get_color_type(png, info);
    png_bytep transparent = nullptr;
    int transparentCount = 0;
    png_color_16p transparentColour = nullptr;
    const bool hasTransparency =
        png_get_tRNS(png, info, &transparent, &transparentCount, &transparentColour) != 0 && transparentCount > 0;
    const bool sixteenBits = png_get_bit_depth(png, info) == 16;
    png_set_expand(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, sixteenBits ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
    if (sixteenBits) png_set_scale_16(png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_bgr(png);
}

void OnPngInfo(png_structp png, png_infop info) {
    auto* read = static_cast<PngRead*>(png_get_progressive_ptr(png));
    read->infoRead = true;
    read->width = png_get_image_width(png, info);
    read->height = png_get_image_height(png, info);
    if (!IsAllowedSize(static_cast<int>(std::min<png_uint_32>(read->width, 1u << 30)),
                       static_cast<int>(std::min<png_uint_32>(read->height, 1u << 30)))) {
        read->refused = true;
        return;
    }
    SetBgraTransforms(png, info);
    read->lastPass = png_set_interlace_handling(png) - 1;
    png_read_update_info(png, info);
    read->refused = png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB_ALPHA || png_get_bit_depth(png, info) != 8 ||
                    png_get_rowbytes(png, info) != static_cast<size_t>(read->width) * 4;
}

// Each row as it arrives; an interlaced image's rows come once for each pass, with the pixels of
// that pass (none for a row the pass leaves out).
void OnPngRow(png_structp png, png_bytep row, png_uint_32 y, int pass) {
    auto* read = static_cast<PngRead*>(png_get_progressive_ptr(png));
    if (!read->pixels || y >= read->height) return;
    png_progressive_combine_row(png, read->pixels + static_cast<size_t>(y) * read->width * 4, row);
    if (y + 1 == read->height && pass == read->lastPass) read->rowsDone = true;
}

// Gives the reader `size` bytes; false when it found an error in them. libpng returns here by
// longjmp from its errors, so this frame holds nothing that needs destroying.
bool PushPngData(png_structp png, png_infop info, const uint8_t* data, size_t size) {
    if (setjmp(png_jmpbuf(png))) return false;
    // The reader only reads the bytes it is given.
    png_process_data(png, info, const_cast<png_bytep>(data), size);
    return true;
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngReader() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnPngError, &IgnorePngWarning);
        if (png) info = png_create_info_struct(png);
    }
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

bool IsImageData(std::span<const uint8_t> piece) {
    return piece.size() >= kPngChunkHeader && std::memcmp(piece.data() + 4, "IDAT", 4) == 0;
}

std::optional<PixelBuffer> DecodePng(const uint8_t* data, size_t size) {
    PngReader reader;
    if (!reader.info) return std::nullopt;
    png_set_benign_errors(reader.png, 1);  // as warnings, as the simplified reader takes them
    PngRead read;
    png_set_progressive_read_fn(reader.png, &read, &OnPngInfo, &OnPngRow, nullptr);
    std::optional<PixelBuffer> buffer;
    PngChunkFilter filter(data, size);
    size_t given = 0;
    bool ok = true;
    // Whole chunks but the image data, so that the reader never gathers a chunk in a buffer of
    // its own; the image data in pieces, and the header of the first image data chunk alone: the
    // reader reads the header chunks up to it, and the pixels are allocated before any row comes.
    while (ok && !read.rowsDone && !read.refused) {
        const std::span<const uint8_t> chunk = filter.NextPiece();
        if (chunk.empty()) break;
        const bool imageData = IsImageData(chunk);
        size_t at = 0;
        while (ok && at < chunk.size() && !read.rowsDone && !read.refused) {
            size_t n = chunk.size() - at;
            if (imageData) n = std::min(n, !read.infoRead ? kPngChunkHeader : kPngImageDataPiece);
            ok = PushPngData(reader.png, reader.info, chunk.data() + at, n);
            at += n;
            given += n;
            if (read.infoRead && !read.refused && !buffer) {
                buffer.emplace(static_cast<int>(read.width), static_cast<int>(read.height));
                read.pixels = reinterpret_cast<uint8_t*>(buffer->pixels.data());
            }
        }
    }
    lastWork.pngBytesRead = given;
    if (!ok || !read.rowsDone || !buffer) return std::nullopt;
    for (uint32_t& p : buffer->pixels) {
        uint32_t a = p >> 24;
        if (a != 255) p = Premultiply(a, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    return buffer;
}

// ---------------------------------------------------------------------------------------------
// JPEG, through libjpeg-turbo. Its errors arrive through longjmp, so the functions below keep no
// C++ object alive between setjmp and the calls that may jump.

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void IgnoreJpegMessage(j_common_ptr, int) {}

// Whether a picture whose header `info` holds may be decoded: its size within the cap, and the
// file's scans, and the coefficients of a file decoded through whole-picture coefficients, within
// the limits of jpeg_scans.h. Called between setjmp and libjpeg calls that may jump, so the
// objects it makes live only inside it.
bool JpegWithinLimits(j_decompress_ptr info, const uint8_t* data, size_t size) {
    if (info->image_width > static_cast<JDIMENSION>(gfx::kMaxImageSide) ||
        info->image_height > static_cast<JDIMENSION>(gfx::kMaxImageSide) ||
        !IsAllowedSize(static_cast<int>(info->image_width), static_cast<int>(info->image_height)))
        return false;
    std::vector<jpeg::ComponentBlocks> components;
    int64_t coefficientBytes = 0;
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& k = info->comp_info[c];
        // The library keeps each component in whole MCUs: rounded up to its sampling factors.
        const int64_t across = (int64_t{k.width_in_blocks} + k.h_samp_factor - 1) / k.h_samp_factor * k.h_samp_factor;
        const int64_t down = (int64_t{k.height_in_blocks} + k.v_samp_factor - 1) / k.v_samp_factor * k.v_samp_factor;
        components.push_back({k.component_id, across * down});
        coefficientBytes += across * down * jpeg::kCoefficientBytesPerBlock;
    }
    if (!jpeg::ScansAllowed(jpeg::MeasureScans(data, size, components, 0))) return false;
    const int64_t pixels = int64_t{info->image_width} * info->image_height;
    return !jpeg_has_multiple_scans(info) || jpeg::BufferedScansFit(coefficientBytes, pixels);
}

// How far DecodeJpegInto goes.
enum class JpegRead { HeaderOnly, Whole };

// Decodes into `out`, which the caller owns; false on any error. With JpegRead::HeaderOnly it
// stops once the header is read and tells whether the picture may be decoded.
bool DecodeJpegInto(const uint8_t* data, size_t size, PixelBuffer& out, std::vector<uint8_t>& row,
                    JpegRead read = JpegRead::Whole) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = IgnoreJpegMessage;
    if (setjmp(error.jump)) {
        lastWork.jpegScansRead = info.input_scan_number;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&info, JPEG_APP0 + 14, 0xFFFF);  // the Adobe marker tells how CMYK is stored
    jpeg_read_header(&info, TRUE);
    const bool admitted = JpegWithinLimits(&info, data, size);
    if (!admitted || read == JpegRead::HeaderOnly) {
        lastWork.jpegScansRead = info.input_scan_number;
        jpeg_destroy_decompress(&info);
        return admitted;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<size_t>(width) * height, 0);
    row.assign(static_cast<size_t>(width) * 4, 0);
    const bool adobeInverted = info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW target =
            cmyk ? row.data() : reinterpret_cast<JSAMPROW>(out.pixels.data() + static_cast<size_t>(y) * width);
        if (jpeg_read_scanlines(&info, &target, 1) != 1) break;
        if (cmyk) {
            uint32_t* dst = out.pixels.data() + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                uint32_t c = row[x * 4], m = row[x * 4 + 1], yel = row[x * 4 + 2], k = row[x * 4 + 3];
                if (!adobeInverted) c = 255 - c, m = 255 - m, yel = 255 - yel, k = 255 - k;
                dst[x] = 0xFF000000u | (blend::Mul255(c, k) << 16) | (blend::Mul255(m, k) << 8) | blend::Mul255(yel, k);
            }
        }
    }
    jpeg_finish_decompress(&info);
    lastWork.jpegScansRead = info.input_scan_number;
    jpeg_destroy_decompress(&info);
    for (uint32_t& p : out.pixels) p |= 0xFF000000u;
    return true;
}

std::optional<PixelBuffer> DecodeJpeg(const uint8_t* data, size_t size) {
    PixelBuffer out;
    std::vector<uint8_t> row;
    if (!DecodeJpegInto(data, size, out, row)) return std::nullopt;
    return out;
}

bool EncodeJpegInto(const PixelBuffer& pixels, int quality, JpegChroma chroma, unsigned char** bytes,
                    unsigned long* length) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = IgnoreJpegMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, bytes, length);
    info.image_width = static_cast<JDIMENSION>(pixels.width);
    info.image_height = static_cast<JDIMENSION>(pixels.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;  // premultiplied colours are the colours over black
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    const int across = chroma == JpegChroma::Full ? 1 : 2;
    const int down = chroma == JpegChroma::Quarter2x2 ? 2 : 1;
    info.comp_info[0].h_samp_factor = across;
    info.comp_info[0].v_samp_factor = down;
    for (int c = 1; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            const_cast<uint32_t*>(pixels.pixels.data() + static_cast<size_t>(info.next_scanline) * pixels.width));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// ---------------------------------------------------------------------------------------------
// BMP: uncompressed 1, 4, 8, 16, 24 and 32 bits per pixel, and bit-field 16 and 32 bits.

uint32_t ReadU16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t ReadU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One channel of a bit-field pixel: the bits under `mask`, scaled to 0..255.
struct BitField {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    explicit BitField(uint32_t m) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        max = m >> shift;
    }
    uint32_t Read(uint32_t value, uint32_t absent) const {
        if (!mask) return absent;
        uint64_t v = (value & mask) >> shift;
        return static_cast<uint32_t>((v * 255 + max / 2) / max);
    }
};

std::optional<PixelBuffer> DecodeBmp(const uint8_t* data, size_t size) {
    constexpr size_t kFileHeader = 14;
    if (size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
    const uint32_t pixelOffset = ReadU32(data + 10);
    const uint32_t headerSize = ReadU32(data + 14);
    if (headerSize < 12 || headerSize > size - kFileHeader) return std::nullopt;
    const uint8_t* h = data + kFileHeader;
    int64_t width, height;
    uint32_t bits, compression = 0, coloursUsed = 0;
    size_t paletteEntry = 4;
    if (headerSize == 12) {  // the oldest header: unsigned 16-bit sizes (always bottom-up), 3-byte palette entries
        width = ReadU16(h + 4);
        height = ReadU16(h + 6);
        bits = ReadU16(h + 10);
        paletteEntry = 3;
    } else {
        if (headerSize < 40) return std::nullopt;
        width = static_cast<int32_t>(ReadU32(h + 4));
        height = static_cast<int32_t>(ReadU32(h + 8));
        bits = ReadU16(h + 14);
        compression = ReadU32(h + 16);
        coloursUsed = ReadU32(h + 32);
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width < 1 || height < 1 || width > gfx::kMaxImageSide || height > gfx::kMaxImageSide ||
        !IsAllowedSize(static_cast<int>(width), static_cast<int>(height)))
        return std::nullopt;

    constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t paletteStart = kFileHeader + headerSize;
    if (compression == kBitFields || compression == kAlphaBitFields) {
        if (bits != 16 && bits != 32) return std::nullopt;
        const int count = compression == kAlphaBitFields ? 4 : 3;
        if (headerSize >= 52 + (count == 4 ? 4u : 0u)) {
            for (int i = 0; i < count; ++i) masks[i] = ReadU32(h + 40 + 4 * i);
        } else {
            if (paletteStart + 4 * count > size) return std::nullopt;
            for (int i = 0; i < count; ++i) masks[i] = ReadU32(data + paletteStart + 4 * i);
            paletteStart += 4 * count;
        }
        if (headerSize >= 56) masks[3] = ReadU32(h + 52);
    } else if (compression == kRgb) {
        if (bits == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        if (bits == 32) masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
    } else {
        return std::nullopt;  // run-length and embedded PNG or JPEG forms are not read
    }

    // The palette of the indexed forms; indexes beyond it give black.
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        size_t entries = coloursUsed ? coloursUsed : (size_t{1} << bits);
        entries = std::min<size_t>(entries, size_t{1} << bits);
        if (paletteStart > size) return std::nullopt;
        entries = std::min(entries, (size - paletteStart) / paletteEntry);
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t* e = data + paletteStart + i * paletteEntry;
            palette.push_back(0xFF000000u | (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0]);
        }
    }

    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    if (pixelOffset > size || stride * static_cast<size_t>(height) > size - pixelOffset) return std::nullopt;
    const BitField red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);

    PixelBuffer out(static_cast<int>(width), static_cast<int>(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + pixelOffset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
        uint32_t* dst = out.pixels.data() + static_cast<size_t>(y) * out.width;
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            if (bits <= 8) {
                const size_t bit = static_cast<size_t>(x) * bits;
                const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                pixel = index < palette.size() ? palette[index] : 0xFF000000u;
            } else if (bits == 24) {
                const uint8_t* p = row + x * 3;
                pixel = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            } else {
                const uint32_t v = bits == 16 ? ReadU16(row + x * 2) : ReadU32(row + x * 4);
                pixel = Premultiply(alpha.Read(v, 255), red.Read(v, 0), green.Read(v, 0), blue.Read(v, 0));
            }
            dst[x] = pixel;
        }
    }
    return out;
}

}  // namespace

std::optional<PixelBuffer> DecodeImage(const void* data, size_t size) {
    lastWork = {};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < 4) return std::nullopt;
    if (size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0) return DecodePng(bytes, size);
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return DecodeJpeg(bytes, size);
    if (bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes, size);
    return std::nullopt;
}

bool SaveJpeg(const std::string& path, const PixelBuffer& pixels, int quality, JpegChroma chroma) {
    if (pixels.width < 1 || pixels.height < 1 ||
        pixels.pixels.size() < static_cast<size_t>(pixels.width) * pixels.height)
        return false;
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    const bool encoded = EncodeJpegInto(pixels, quality, chroma, &bytes, &length);
    bool written = encoded && WriteFileBytes(path, bytes, length);
    std::free(bytes);
    return written;
}

ImageDecodeWork LastImageDecodeWork() { return lastWork; }

bool JpegHeaderWithinLimits(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return false;
    PixelBuffer unused;
    std::vector<uint8_t> row;
    return DecodeJpegInto(bytes, size, unused, row, JpegRead::HeaderOnly);
}

}  // namespace platform
