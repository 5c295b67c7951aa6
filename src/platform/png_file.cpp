#include "platform/png_file.h"

#include <png.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/graphics.h"

namespace platform {

bool SavePng(const std::string& path, const PixelBuffer& buffer) {
    if (buffer.width < 1 || buffer.height < 1) return false;
    // The fields are public: a buffer whose pixels do not fill its size is not written.
    if (buffer.pixels.size() != static_cast<size_t>(buffer.width) * static_cast<size_t>(buffer.height)) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(buffer.width);
    image.height = static_cast<png_uint_32>(buffer.height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(static_cast<size_t>(buffer.width) * buffer.height * 4);
    for (size_t i = 0; i < buffer.pixels.size(); ++i) {
        uint32_t p = buffer.pixels[i];
        uint32_t a = p >> 24;
        uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (a != 0 && a != 255) {  // undo the premultiplication, rounding to nearest
            r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
            g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
            b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
        }
        uint8_t* out = &rgba[i * 4];
        out[0] = static_cast<uint8_t>(r);
        out[1] = static_cast<uint8_t>(g);
        out[2] = static_cast<uint8_t>(b);
        out[3] = static_cast<uint8_t>(a);
    }
    // Encoded in memory first and then written in one step (WriteFileBytes): a file that already
    // exists is replaced only by a complete image.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr) == 0 || size == 0) return false;
    std::vector<uint8_t> bytes(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr) == 0) return false;
    return WriteFileBytes(path, bytes.data(), size);
}

std::optional<PixelBuffer> LoadPng(const std::string& path) {
    // The runtime's decoder bounds the size a file may declare (a few bytes can claim an image
    // of gigabytes) before it allocates anything.
    const std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(path);
    if (!bytes || png_sig_cmp(bytes->data(), 0, bytes->size()) != 0) return std::nullopt;
    return DecodeImage(bytes->data(), bytes->size());
}

}  // namespace platform
