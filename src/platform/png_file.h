// PNG files of pixel buffers: screenshots, and the golden frames that tests compare with.
#pragma once

#include <optional>
#include <string>

#include "platform/pixel_buffer.h"

namespace platform {

// Writes the buffer as an 8-bit RGBA PNG (alpha made straight again). Returns false on failure.
bool SavePng(const std::string& path, const PixelBuffer& buffer);
// Reads a PNG of any colour type into a premultiplied buffer; nullopt when it cannot be read.
std::optional<PixelBuffer> LoadPng(const std::string& path);

}  // namespace platform
