/*
 * Writes a BGRA picture to a PNG file through libpng, converting each row to packed RGB and
 * dropping alpha. The file and the libpng structures are held by small owners. Every early return
 * therefore releases them, including the one after libpng's long jump on error.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace trackette {

namespace {

struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};

struct PngWriteHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Passes null for info when only the write struct was created.
  ~PngWriteHandles() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

}  // namespace

bool WritePngBgra(const std::filesystem::path& path, const uint8_t* bgra, int pitch, int width,
                  int height) {
  // Each source row must hold width four-byte pixels, so pitch may exceed width * 4 but not fall
  // below it.
  if (bgra == nullptr || width <= 0 || height <= 0 || pitch < width * 4) return false;
  std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  PngWriteHandles h;
  h.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (h.png == nullptr) return false;
  h.info = png_create_info_struct(h.png);
  if (h.info == nullptr) return false;
  // libpng reports errors by a long jump back here; nothing with a destructor is created below.
  if (setjmp(png_jmpbuf(h.png))) return false;
  png_init_io(h.png, file.get());
  png_set_IHDR(h.png, h.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(h.png, h.info);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bgra + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      row[x * 3 + 0] = src[x * 4 + 2];
      row[x * 3 + 1] = src[x * 4 + 1];
      row[x * 3 + 2] = src[x * 4 + 0];
    }
    png_write_row(h.png, row.data());
  }
  png_write_end(h.png, nullptr);
  // Taken from its owner and closed here, so a failure to write out the last bytes on close is
  // reported as false.
  FILE* raw = file.release();
  return std::fclose(raw) == 0;
}

}  // namespace trackette
