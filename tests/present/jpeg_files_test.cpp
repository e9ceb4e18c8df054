/*
 * Tests for the JPEG file writers WriteExifJpeg, SaveJPEG and SaveJPEG2. The exact bytes each
 * writer puts before the frame's own data are checked. GPS values written into the Exif block must
 * read back through exiftool and sit at fixed TIFF offsets as the expected rationals.
 * StandardHuffmanTables must be a well-formed set equal to what libjpeg writes. External decoders
 * must read every file written. Malformed frames are refused with a message and no file, and
 * creation and write failures are reported on stderr and in the return value.
 */
#include "present/jpeg_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "common/byte_order.h"
#include "present/huffman_tables.h"
#include "present/picture_fixtures.h"
#include "support/test_support.h"

namespace trackette {
namespace {

_frame_t FrameOf(std::vector<uint8_t>& bytes, double latitude = 0, double longitude = 0,
                 double speed = 0) {
  // The frame points at the vector's storage and copies nothing, so the vector must outlive the
  // frame and must not be resized while it is used.
  _frame_t frame{};
  frame.data = bytes.data();
  frame.fsize = static_cast<int32_t>(bytes.size());
  frame.ftype = kFrameMjpeg;
  frame.gps_state = kGpsAttached;
  frame.latitude = latitude;
  frame.longitude = longitude;
  frame.speed_kmh = speed;
  return frame;
}

nlohmann::json ExifGps(const std::filesystem::path& file) {
  const auto r = test::RunCommand("exiftool -j -n -GPS:all " + test::ShellQuote(file.string()));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // Parsing with exceptions off turns unreadable output into a discarded value; that, or an empty
  // array, yields an empty object, so every later lookup falls back to its default.
  const auto all = nlohmann::json::parse(r.out, nullptr, false);
  return all.is_array() && !all.empty() ? all[0] : nlohmann::json::object();
}

std::pair<uint32_t, uint32_t> RationalAt(const std::vector<uint8_t>& file, size_t tiff_offset) {
  // TIFF offsets count from the TIFF header, which starts at file byte 30: 2 bytes of
  // start-of-image, 18 of JFIF, 4 of Exif marker and length, and 6 of Exif name. The header is
  // little-endian, with the numerator first, then the denominator.
  return {LoadLE32(&file[30 + tiff_offset]), LoadLE32(&file[30 + tiff_offset + 4])};
}

using Rational = std::pair<uint32_t, uint32_t>;

// exiftool writes some numbers as JSON strings.
double Number(const nlohmann::json& object, const char* key) {
  // A missing key gives -1, which fails the near-equality checks against any expected value here,
  // all of which are zero or more.
  if (!object.contains(key)) return -1;
  const auto& v = object[key];
  // std::stod throws if exiftool gives a string that is not a number.
  return v.is_number() ? v.get<double>() : std::stod(v.get<std::string>());
}

TEST(WriteExifJpeg, GpsBlockReadsBackWithExiftool) {
  if (!test::HaveProgram("exiftool")) GTEST_SKIP() << "exiftool missing";
  struct Case {
    double latitude, longitude, speed;
    const char* lat_ref;
    const char* lon_ref;
    Rational lat[3], lon[3], speed_rational;
  };
  // The expected rationals truncate each step: for 121.5172, 0.5172 * 60 = 31.03 minutes gives 31,
  // and 0.032 * 60 = 1.92 seconds gives 1. A speed of 57.36 gives 573/10, and a zero latitude or
  // longitude still takes S and W.
  const Case cases[] = {
      {-24.5,
       121.5172,
       57.36,
       "S",
       "E",
       {{24, 1}, {30, 1}, {0, 1}},
       {{121, 1}, {31, 1}, {1, 1}},
       {573, 10}},
      {51.4778,
       -0.0014,
       0.0,
       "N",
       "W",
       {{51, 1}, {28, 1}, {40, 1}},
       {{0, 1}, {0, 1}, {5, 1}},
       {0, 10}},
      {0.0, 0.0, 120.99, "S", "W", {{0, 1}, {0, 1}, {0, 1}}, {{0, 1}, {0, 1}, {0, 1}}, {1209, 10}},
  };
  test::TempDir dir;
  std::vector<uint8_t> bytes = test::RecorderStyleFrame(64, 48);
  ASSERT_FALSE(bytes.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latitude);
    const auto path = dir / "gps.jpg";
    ASSERT_EQ(WriteExifJpeg(FrameOf(bytes, c.latitude, c.longitude, c.speed), path), 0);

    const nlohmann::json gps = ExifGps(path);
    EXPECT_EQ(gps.value("GPSVersionID", ""), "2 2 0 0");
    EXPECT_EQ(gps.value("GPSLatitudeRef", ""), c.lat_ref);
    EXPECT_EQ(gps.value("GPSLongitudeRef", ""), c.lon_ref);
    EXPECT_EQ(gps.value("GPSSpeedRef", ""), "K");
    const auto dms = [](const Rational(&r)[3]) {
      // Only numerators are summed because every expected denominator is 1, so exiftool's decimal
      // degrees must equal the truncated whole seconds.
      return static_cast<double>(r[0].first) + r[1].first / 60.0 + r[2].first / 3600.0;
    };
    EXPECT_NEAR(Number(gps, "GPSLatitude"), dms(c.lat), 1e-6);
    EXPECT_NEAR(Number(gps, "GPSLongitude"), dms(c.lon), 1e-6);
    EXPECT_NEAR(Number(gps, "GPSSpeed"), c.speed_rational.first / 10.0, 1e-9);

    // The rationals themselves, at their places in the TIFF block.
    const std::vector<uint8_t> file = test::ReadFileBytes(path);
    // 622 bytes of fixed header, Exif block and tables come before the frame data, so these
    // offsets always lie inside the file.
    ASSERT_GE(file.size(), 622u);
    for (int i = 0; i < 3; ++i) {
      // Latitude degrees, minutes and seconds sit at TIFF offsets 116, 124 and 132; longitude at
      // 140, 148 and 156; and speed at 164.
      EXPECT_EQ(RationalAt(file, 116 + 8 * i), c.lat[i]) << "latitude part " << i;
      EXPECT_EQ(RationalAt(file, 140 + 8 * i), c.lon[i]) << "longitude part " << i;
    }
    EXPECT_EQ(RationalAt(file, 164), c.speed_rational);
  }
}

TEST(WriteExifJpeg, FileLayout) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
  };
  // A picture as an older codec library wrote it: a 15-byte comment segment "Lavc53.7.0".
  const std::vector<uint8_t> ours = test::EncodeGradientFrame(64, 48);
  // The comment segment's length field is 13: its own 2 bytes plus the 10 characters and a NUL,
  // making 15 bytes with the marker.
  std::vector<uint8_t> older = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x0D, 'L', 'a', 'v',
                                'c',  '5',  '3',  '.',  '7',  '.',  '0', 0x00};
  // The rest of our encoder's picture, after its own comment segment, is appended, so only the
  // head segment differs.
  older.insert(older.end(), ours.begin() + 4 + LoadBE16(&ours[4]), ours.end());
  Case cases[] = {{"recorder frame", test::RecorderStyleFrame(64, 48)},
                  {"our encoder's picture", ours},
                  {"older library's picture", older}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.frame.size(), 30u);
    // Both kinds start with the start-of-image marker and one segment to drop.
    const size_t skip = 4 + LoadBE16(&c.frame[4]);
    if (std::string(c.name) == "older library's picture") {
      EXPECT_EQ(skip, 17u);
    }
    const auto path = dir / "a.jpg";
    ASSERT_EQ(WriteExifJpeg(FrameOf(c.frame, 1, 2, 3), path), 0);
    const std::vector<uint8_t> file = test::ReadFileBytes(path);
    // The writer replaces the dropped head with exactly 622 bytes of its own.
    ASSERT_EQ(file.size(), 622 + c.frame.size() - skip);
    // The fixed prefix is the start-of-image marker, a JFIF segment, then the Exif segment's
    // marker, its length of 180, its name and a little-endian TIFF header; 20 + 2 + 180 puts the
    // tables at byte 202.
    const std::vector<uint8_t> head = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                       0x00, 0x01, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0xFF, 0xE1, 0x00, 0xB4, 'E',  'x',  'i',  'f',  0x00, 0x00,
                                       'I',  'I',  0x2A, 0x00, 0x08, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 38), head);
    // The 420 bytes of tables fill bytes 202 to 622: the marker, the length 418 and 416 bytes of
    // table data.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 202, file.begin() + 622),
              std::vector<uint8_t>(StandardHuffmanTables.begin(), StandardHuffmanTables.end()));
    EXPECT_TRUE(std::equal(file.begin() + 622, file.end(), c.frame.begin() + skip));
  }
}

TEST(WriteExifJpeg, OurEncodersPicturesDropTheirCommentWhole) {
  std::vector<uint8_t> frame = test::EncodeGradientFrame(32, 16);
  ASSERT_GT(frame.size(), 10u);
  // The encoder's pictures open with a comment segment whose text starts with "Lavc".
  ASSERT_EQ(std::string(frame.begin() + 6, frame.begin() + 10), "Lavc");
  ASSERT_EQ(frame[3], 0xFE);
  // JpegHeadSize returns how many leading bytes the writers drop, here the start marker plus the
  // whole comment segment.
  const int skip = JpegHeadSize(frame.data(), static_cast<int>(frame.size()));
  EXPECT_EQ(skip, 4 + LoadBE16(&frame[4]));
  // What follows the comment is the picture's first own segment.
  EXPECT_EQ(frame[skip], 0xFF);
  EXPECT_NE(frame[skip + 1], 0xFE);
}

TEST(JpegFiles, StandardHuffmanTablesAreWellFormed) {
  const auto& t = StandardHuffmanTables;
  ASSERT_EQ(t[0], 0xFF);
  ASSERT_EQ(t[1], 0xC4);
  ASSERT_EQ(LoadBE16(&t[2]), 418);
  // The AC symbols are end-of-block 0x00, zero-run 0xF0 and every run/size pair with size 1 to 10,
  // 162 in all; the DC symbols are the 12 categories 0 to 11.
  std::set<uint8_t> ac_symbols = {0x00, 0xF0};
  for (int run = 0; run < 16; ++run)
    for (int size = 1; size <= 10; ++size)
      ac_symbols.insert(static_cast<uint8_t>(run << 4 | size));
  std::set<uint8_t> dc_symbols;
  for (uint8_t i = 0; i < 12; ++i)
    dc_symbols.insert(i);

  size_t pos = 4;
  // Each table is one class-and-identifier byte, 16 per-length code counts, then the symbols; the
  // high nibble 0x10 marks an AC table.
  for (const uint8_t id : {0x00, 0x01, 0x10, 0x11}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(t[pos], id);
    int count = 0;
    double kraft = 0;
    for (int len = 1; len <= 16; ++len) {
      count += t[pos + len];
      kraft += t[pos + len] / static_cast<double>(1 << len);
    }
    EXPECT_LT(kraft, 1.0);  // a prefix code that leaves the all-ones code free
    const std::set<uint8_t> symbols(t.begin() + static_cast<ptrdiff_t>(pos + 17),
                                    t.begin() + static_cast<ptrdiff_t>(pos + 17 + count));
    EXPECT_EQ(symbols.size(), static_cast<size_t>(count));  // no symbol twice
    EXPECT_EQ(symbols, id & 0x10 ? ac_symbols : dc_symbols);
    pos += 17 + count;
  }
  // Four tables of 17 + 12, 17 + 12, 17 + 162 and 17 + 162 bytes come to 416, so after the 4-byte
  // head pos must land exactly on the end.
  EXPECT_EQ(pos, t.size());
}

TEST(JpegFiles, StandardHuffmanTablesAreThoseLibjpegWrites) {
  // cjpeg (libjpeg) writes the typical tables unless told to optimise them.
  if (!test::HaveProgram("cjpeg")) GTEST_SKIP() << "cjpeg missing";
  test::TempDir dir;
  // The image is an 8x8 binary PPM; the pixel bytes i * 37 wrap modulo 256.
  std::vector<uint8_t> ppm = {'P', '6', '\n', '8', ' ', '8', '\n', '2', '5', '5', '\n'};
  for (int i = 0; i < 8 * 8 * 3; ++i)
    ppm.push_back(static_cast<uint8_t>(i * 37));
  test::WriteFileBytes(dir / "in.ppm", ppm);
  ASSERT_EQ(test::RunCommand("cjpeg -outfile " + test::ShellQuote((dir / "out.jpg").string()) +
                             " " + test::ShellQuote((dir / "in.ppm").string()))
                .exit_code,
            0);
  const std::vector<uint8_t> jpeg = test::ReadFileBytes(dir / "out.jpg");

  // Every table of every DHT segment, keyed by its class-and-identifier byte.
  std::map<uint8_t, std::vector<uint8_t>> libjpeg, ours;
  // collect walks tables laid end to end and keys each by its first byte; a table that runs past
  // end is clamped rather than read beyond it.
  const auto collect = [](const uint8_t* p, size_t end,
                          std::map<uint8_t, std::vector<uint8_t>>& out) {
    size_t pos = 0;
    while (pos + 17 <= end) {
      size_t count = 0;
      for (int i = 1; i <= 16; ++i)
        count += p[pos + i];
      out[p[pos]].assign(p + pos, p + std::min(end, pos + 17 + count));
      pos += 17 + count;
    }
  };
  // The walk goes segment by segment from just after the start marker and stops at the
  // start-of-scan marker DA or at the first byte that is not FF.
  for (size_t pos = 2; pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA;) {
    const size_t length = LoadBE16(&jpeg[pos + 2]);
    ASSERT_LE(pos + 2 + length, jpeg.size());
    if (jpeg[pos + 1] == 0xC4) collect(&jpeg[pos + 4], length - 2, libjpeg);
    pos += 2 + length;
  }
  // Our tables are walked past their own 4-byte marker and length, the same way as libjpeg's
  // segment bodies.
  collect(StandardHuffmanTables.data() + 4, StandardHuffmanTables.size() - 4, ours);
  ASSERT_EQ(libjpeg.size(), 4u);
  EXPECT_EQ(ours, libjpeg);
}

// Decodes a file with djpeg and ffmpeg; returns the size djpeg reports ("W H").
void ExpectDecodable(const std::filesystem::path& file, int width, int height) {
  if (test::HaveProgram("djpeg")) {
    // djpeg's PNM header is "P6", width, height and "255" on separate lines; newlines become
    // spaces and the text is cut before "255".
    const auto r = test::RunCommand("djpeg -pnm " + test::ShellQuote(file.string()) +
                                    " | head -c 20 | tr '\\n' ' '");
    EXPECT_EQ(r.out.substr(0, r.out.rfind("255")),
              "P6 " + std::to_string(width) + " " + std::to_string(height) + " ");
  }
  if (test::HaveProgram("ffprobe")) {
    // -xerror makes ffmpeg stop with a failing exit code on the first decode error, so exit code 0
    // means the whole file decoded; ffprobe then prints the size.
    const auto r = test::RunCommand(
        "ffmpeg -v error -xerror -i " + test::ShellQuote(file.string()) +
        " -f null - && ffprobe -v error -show_entries stream=width,height -of csv=p=0 " +
        test::ShellQuote(file.string()));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, std::to_string(width) + "," + std::to_string(height) + "\n");
  }
}

TEST(JpegFiles, DecodersReadEveryFileWeWrite) {
  test::TempDir dir;
  std::vector<uint8_t> recorder = test::RecorderStyleFrame(176, 144);
  std::vector<uint8_t> ours = test::EncodeGradientFrame(720, 480);
  ASSERT_FALSE(recorder.empty());
  ASSERT_FALSE(ours.empty());

  ASSERT_EQ(WriteExifJpeg(FrameOf(recorder, 48.85, 2.35, 30), dir / "exif-recorder.jpg"), 0);
  ExpectDecodable(dir / "exif-recorder.jpg", 176, 144);
  ASSERT_EQ(WriteExifJpeg(FrameOf(ours, -33.9, 151.2, 80), dir / "exif-ours.jpg"), 0);
  ExpectDecodable(dir / "exif-ours.jpg", 720, 480);
  ASSERT_TRUE(SaveJPEG(recorder.data(), static_cast<int>(recorder.size()), dir / "plain.jpg"));
  ExpectDecodable(dir / "plain.jpg", 176, 144);
  ASSERT_TRUE(SaveJPEG2(ours.data(), static_cast<int>(ours.size()), dir / "as-is.jpg"));
  ExpectDecodable(dir / "as-is.jpg", 720, 480);
  // SaveJPEG2 writes the frame's bytes unchanged.
  EXPECT_EQ(test::ReadFileBytes(dir / "as-is.jpg"), ours);
}

TEST(JpegFiles, PictureDecodedWithOurTablesMatchesTheSource) {
  // The recorder's frames carry no Huffman tables: the picture only comes out right when the
  // tables we write are the typical ones.
  if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  test::TempDir dir;
  std::vector<uint8_t> frame = test::RecorderStyleFrame(96, 64);
  ASSERT_EQ(WriteExifJpeg(FrameOf(frame), dir / "a.jpg"), 0);
  ASSERT_TRUE(SaveJPEG(frame.data(), static_cast<int>(frame.size()), dir / "b.jpg"));
  const AvFramePtr source = AllocPicture(AV_PIX_FMT_YUVJ422P, 96, 64);
  test::FillGradient(source.get());
  for (const char* name : {"a.jpg", "b.jpg"}) {
    SCOPED_TRACE(name);
    const auto raw = dir / "out.yuv";
    const auto r =
        test::RunCommand("ffmpeg -v error -y -i " + test::ShellQuote((dir / name).string()) +
                         " -f rawvideo -pix_fmt yuvj422p " + test::ShellQuote(raw.string()));
    ASSERT_EQ(r.exit_code, 0);
    std::vector<uint8_t> yuv = test::ReadFileBytes(raw);
    // Raw yuvj422p holds 96 * 64 luma bytes plus two 48 * 64 chroma planes, 96 * 64 * 2 in all.
    ASSERT_EQ(yuv.size(), 96u * 64 * 2);
    // The frame is built by hand over the raw buffer, with the three planes laid out one after
    // another.
    AVFrame decoded{};
    decoded.data[0] = yuv.data();
    decoded.data[1] = yuv.data() + 96 * 64;
    decoded.data[2] = yuv.data() + 96 * 64 + 48 * 64;
    decoded.linesize[0] = 96;
    decoded.linesize[1] = decoded.linesize[2] = 48;
    for (int plane = 0; plane < 3; ++plane)
      EXPECT_GT(test::PlanePsnr(source.get(), &decoded, plane, plane ? 48 : 96, 64), 38.0) << plane;
  }
}

TEST(JpegFiles, PlainFileLayout) {
  test::TempDir dir;
  std::vector<uint8_t> frame = test::RecorderStyleFrame(32, 32);
  ASSERT_TRUE(SaveJPEG(frame.data(), static_cast<int>(frame.size()), dir / "p.jpg"));
  const std::vector<uint8_t> file = test::ReadFileBytes(dir / "p.jpg");
  // SaveJPEG drops the recorder frame's first 20 bytes and writes 440 of its own: a 20-byte JFIF
  // head and the 420 bytes of tables.
  ASSERT_EQ(file.size(), 440 + frame.size() - 20);
  const std::vector<uint8_t> head = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                     0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 20), head);
  EXPECT_TRUE(std::equal(file.begin() + 20, file.begin() + 440, StandardHuffmanTables.begin()));
  EXPECT_TRUE(std::equal(file.begin() + 440, file.end(), frame.begin() + 20));
}

TEST(JpegFiles, ExistingFileIsReplaced) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "x.jpg", std::vector<uint8_t>(100000, 0xAB));
  std::vector<uint8_t> frame = test::RecorderStyleFrame(16, 16);
  // The 100000-byte file is truncated and replaced whole, not overwritten in place.
  ASSERT_TRUE(SaveJPEG2(frame.data(), static_cast<int>(frame.size()), dir / "x.jpg"));
  EXPECT_EQ(test::ReadFileBytes(dir / "x.jpg"), frame);
  ASSERT_EQ(WriteExifJpeg(FrameOf(frame), dir / "x.jpg"), 0);
  EXPECT_EQ(test::ReadFileBytes(dir / "x.jpg").size(), 622 + frame.size() - 20);
}

// Every writer on one input: 0/true for success, anything else for failure.
struct Writer {
  const char* name;
  bool (*write)(std::vector<uint8_t>& bytes, const std::filesystem::path& path);
};
// SaveJPEG2 is not in this table; it is checked only with null data and a negative size below.
const Writer kWriters[] = {
    {"WriteExifJpeg",
     [](std::vector<uint8_t>& b, const std::filesystem::path& p) {
       return WriteExifJpeg(FrameOf(b, 1, 1, 1), p) == 0;
     }},
    {"SaveJPEG",
     [](std::vector<uint8_t>& b, const std::filesystem::path& p) {
       return SaveJPEG(b.data(), static_cast<int>(b.size()), p);
     }},
};

TEST(JpegFiles, FramesThatDoNotStartAsAPictureAreRefused) {
  const std::vector<uint8_t> good = test::RecorderStyleFrame(16, 16);
  // The patch overwrites bytes at an offset and keeps the frame's size.
  const auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> v = good;
    std::copy(bytes.begin(), bytes.end(), v.begin() + static_cast<ptrdiff_t>(at));
    return v;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
  };
  // The last case sets the JFIF length to the frame size minus 4, so the segment ends on the final
  // byte with nothing after it; a length of 1 is below the 2 bytes the field itself takes.
  Case cases[] = {
      {"empty", {}},
      {"start of image only", {0xFF, 0xD8}},
      {"cut inside the first segment", std::vector<uint8_t>(good.begin(), good.begin() + 19)},
      {"nothing after the first segment", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"no start of image", with(0, {0x00, 0x00})},
      {"first segment is not JFIF or a comment", with(2, {0xFF, 0xDB})},
      {"comment longer than the frame", with(2, {0xFF, 0xFE, 0xFF, 0xFF})},
      {"comment length too small", with(2, {0xFF, 0xFE, 0x00, 0x01})},
      {"JFIF length up to the last byte",
       with(2, {0xFF, 0xE0, static_cast<uint8_t>((good.size() - 4) >> 8),
                static_cast<uint8_t>((good.size() - 4) & 0xFF)})},
  };
  test::TempDir dir;
  for (const Writer& writer : kWriters) {
    for (Case& c : cases) {
      SCOPED_TRACE(std::string(writer.name) + ": " + c.name);
      // The frame lives in a buffer of exactly its size, so any read beyond it shows.
      std::vector<uint8_t> exact = c.frame;
      const auto path = dir / "bad.jpg";
      testing::internal::CaptureStderr();
      EXPECT_FALSE(writer.write(exact, path));
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find("is not a JPEG picture"), std::string::npos) << err;
      // A refused frame must leave no file behind, not even an empty one.
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
  // A null frame.
  _frame_t none{};
  // A zero-initialised frame has null data.
  EXPECT_EQ(WriteExifJpeg(none, dir / "n.jpg"), -1);
  EXPECT_FALSE(SaveJPEG(nullptr, 100, dir / "n.jpg"));
  EXPECT_FALSE(SaveJPEG2(nullptr, 100, dir / "n.jpg"));
  EXPECT_FALSE(SaveJPEG2(good.data(), -1, dir / "n.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir / "n.jpg"));
}

TEST(JpegFiles, CreationFailureIsReported) {
  test::TempDir dir;
  const auto path = dir / "missing" / "a.jpg";
  std::vector<uint8_t> frame = test::RecorderStyleFrame(16, 16);
  const int size = static_cast<int>(frame.size());
  testing::internal::CaptureStderr();
  EXPECT_EQ(WriteExifJpeg(FrameOf(frame), path), -1);
  EXPECT_FALSE(SaveJPEG(frame.data(), size, path));
  EXPECT_FALSE(SaveJPEG2(frame.data(), size, path));
  // WriteExifJpeg's message has no prefix, while the other two writers prefix theirs with their
  // own names.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error creating file " + path.string() + "\nSaveJPEG - Error creating file " +
                path.string() + "\nSaveJPEG2 - Error creating file " + path.string() + "\n");
}

TEST(JpegFiles, SuccessIsAnnouncedOnStandardOutput) {
  test::TempDir dir;
  std::vector<uint8_t> frame = test::RecorderStyleFrame(16, 16);
  testing::internal::CaptureStdout();
  ASSERT_EQ(WriteExifJpeg(FrameOf(frame), dir / "ok.jpg"), 0);
  // stdout is flushed so that stdio's buffered text reaches the capture before it is read.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Wrote file " + (dir / "ok.jpg").string() + "\n");
}

TEST(JpegFiles, FullDiskIsAFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // A small file fits the stream buffer, so the loss shows when the file is closed; a large
  // picture fails while it is written.
  std::vector<uint8_t> small = test::RecorderStyleFrame(16, 16);
  std::vector<uint8_t> large = test::EncodeGradientFrame(1280, 720, 1);
  ASSERT_GT(large.size(), 32768u);
  const int small_size = static_cast<int>(small.size());

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The small file reaches "Wrote file" and only fails when it is closed, and WriteExifJpeg
  // returns 1 for that, not -1.
  EXPECT_EQ(WriteExifJpeg(FrameOf(small), "/dev/full"), 1);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Wrote file /dev/full\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error writing to file /dev/full\n");

  testing::internal::CaptureStderr();
  // The large picture fails during the write itself, which gives -1.
  EXPECT_EQ(WriteExifJpeg(FrameOf(large), "/dev/full"), -1);
  EXPECT_FALSE(SaveJPEG(small.data(), small_size, "/dev/full"));
  EXPECT_FALSE(SaveJPEG(large.data(), static_cast<int>(large.size()), "/dev/full"));
  EXPECT_FALSE(SaveJPEG2(small.data(), small_size, "/dev/full"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error writing to file /dev/full\n"), std::string::npos);
  EXPECT_NE(err.find("SaveJPEG - Error writing to file /dev/full\n"), std::string::npos);
  EXPECT_NE(err.find("SaveJPEG2 - Error writing to file /dev/full\n"), std::string::npos);
}

}  // namespace
}  // namespace trackette
