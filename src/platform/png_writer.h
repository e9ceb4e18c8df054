// PNG files of BGRA pictures.
#pragma once

#include <cstdint>
#include <filesystem>

namespace trackette {

// Writes a width x height BGRA picture (rows `pitch` bytes apart) as an 8-bit RGB PNG file,
// replacing an existing file. False on any failure.
bool WritePngBgra(const std::filesystem::path& path, const uint8_t* bgra, int pitch, int width,
                  int height);

}  // namespace trackette
