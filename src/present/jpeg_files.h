// JPEG files made from MJPEG frames: a GPS-tagged file (JFIF, an Exif block with the frame's
// position and speed, the typical Huffman tables), a plain JFIF file with the typical Huffman
// tables, and a file holding an encoded picture unchanged.
//
// A frame starts with its start-of-image marker and one JFIF (APP0) or comment segment: the
// recorder's frames with a 16-byte JFIF segment, our encoder's pictures with a comment naming
// the codec library. The writers replace that head with their own and keep everything after it.
// The writers keep no state; each call creates (or replaces) the file and always closes it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "present/frame_record.h"

namespace trackette {

// Offsets of the frame data in the files.
inline constexpr int kExifJpegHeaderSize = 622;
inline constexpr int kPlainJpegHeaderSize = 440;

// The number of bytes at the start of a frame that the writers drop (start of image and the
// first segment when that is a JFIF or comment segment), or -1 when the frame does not start
// that way or holds nothing after that head. Reads nothing beyond size bytes.
int JpegHeadSize(const uint8_t* data, int size);

// Writes the GPS-tagged file from the frame's data, fsize, latitude, longitude and speed.
// 0 on success; -1 when the frame is not a JPEG picture, the file cannot be created or a write
// fails; 1 when closing the file fails.
int WriteExifJpeg(const _frame_t& frame, const std::filesystem::path& path);

// Writes the plain JFIF file from a frame's bytes. False on any failure.
bool SaveJPEG(const uint8_t* data, int size, const std::filesystem::path& path);

// Writes the bytes unchanged. False on any failure.
bool SaveJPEG2(const uint8_t* data, int size, const std::filesystem::path& path);

}  // namespace trackette
