#include "platform/png_file.h"

#include <png.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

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
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

std::optional<PixelBuffer> LoadPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    PixelBuffer buffer(static_cast<int>(image.width), static_cast<int>(image.height));
    for (size_t i = 0; i < buffer.pixels.size(); ++i) {
        const uint8_t* in = &rgba[i * 4];
        uint32_t a = in[3];
        // Premultiply with rounding: c * a / 255.
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        buffer.pixels[i] = (a << 24) | (mul(in[0]) << 16) | (mul(in[1]) << 8) | mul(in[2]);
    }
    return buffer;
}

}  // namespace platform
