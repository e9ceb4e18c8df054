/*
 * Renders one line of text into a coverage bitmap with FreeType after fontconfig picks the
 * family's font files. Create starts a FreeType library and opens a regular face, which must load,
 * and a bold face, which may be missing. Render picks a face by weight and turns the FontSpec
 * height and width into a character size. It measures the line from unhinted advances, then draws
 * each glyph at the rounded pen position, keeping the largest coverage where glyphs overlap, all
 * while holding the object's mutex.
 */
#include "platform/font_rasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

#include "common/trace.h"

namespace trackette {

namespace {

// Deleters that let unique_ptr release FreeType and fontconfig handles.
struct FtLibraryDone {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FtFaceDone {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FtLibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryDone>;
using FtFacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceDone>;

struct FcPatternDone {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDone>;

// The font file fontconfig picks for the family and weight, or "" when none.
std::string MatchFontFile(const std::string& family, int fc_weight) {
  // FcInit runs once per process; when it fails, every later lookup returns "" without retrying.
  static std::once_flag init;
  static bool ready = false;
  std::call_once(init, [] { ready = FcInit() == FcTrue; });
  if (!ready) return "";
  FcPatternPtr pattern(FcPatternCreate());
  if (!pattern) return "";
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, fc_weight);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  // Substitution fills in defaults and aliases before matching, and FcFontMatch returns the
  // closest installed font, so a family that is not installed can still yield a file.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  FcPatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return "";
  FcChar8* file = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
    return "";
  // The path is copied into the returned string before match is destroyed, since file points into
  // the match pattern.
  return reinterpret_cast<const char*>(file);
}

// Decodes the next UTF-8 code point; invalid bytes read as themselves.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
  // The lead byte sets how many continuation bytes to take, and decoding stops early at a
  // non-continuation byte or the end. Bytes C3 A9: extra 1, cp starts at 0x03, then (0x03 << 6) |
  // 0x29 = 0xE9. A stray 0x80 reads as 0x80, and i always advances by at least one.
  const auto b = static_cast<uint8_t>(text[i++]);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  uint32_t cp = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
  while (extra-- > 0 && i < text.size() && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80)
    cp = (cp << 6) | (static_cast<uint8_t>(text[i++]) & 0x3F);
  return cp;
}

}  // namespace

// 100 tenths (10 pt) give 100 * 96 / 720 = 13.33, rounded to 13 and returned as -13, which Render
// reads as an em height.
int PointFontHeight(int tenths_of_point) {
  // Points are 1/72 inch; the display has 96 pixels per inch.
  return -static_cast<int>(std::lround(tenths_of_point * 96.0 / 720.0));
}

// Members are destroyed in reverse order, so both faces are released before the library that owns
// them.
struct FontRasterizer::Impl {
  FtLibraryPtr library;
  FtFacePtr regular;
  FtFacePtr bold;
};

FontRasterizer::FontRasterizer(std::unique_ptr<Impl> impl, std::string regular_file)
    : m_impl(std::move(impl)), m_regular_file(std::move(regular_file)) {}

FontRasterizer::~FontRasterizer() = default;

std::unique_ptr<FontRasterizer> FontRasterizer::Create(const std::string& family) {
  auto impl = std::make_unique<Impl>();
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    Trace("FontRasterizer::Create - FreeType cannot start \n");
    return nullptr;
  }
  impl->library.reset(library);
  const std::string regular_file = MatchFontFile(family, FC_WEIGHT_REGULAR);
  std::string bold_file = MatchFontFile(family, FC_WEIGHT_BOLD);
  FT_Face face = nullptr;
  if (regular_file.empty() || FT_New_Face(library, regular_file.c_str(), 0, &face) != 0) {
    Trace("FontRasterizer::Create - no font for %s \n", family.c_str());
    return nullptr;
  }
  impl->regular.reset(face);
  // A missing or unloadable bold file leaves bold null, and Render then uses the regular face for
  // heavy weights.
  if (bold_file.empty() || FT_New_Face(library, bold_file.c_str(), 0, &face) != 0) face = nullptr;
  impl->bold.reset(face);
  return std::unique_ptr<FontRasterizer>(new FontRasterizer(std::move(impl), regular_file));
}

TextBitmap FontRasterizer::Render(std::string_view text, const FontSpec& spec, bool mono) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  TextBitmap out;
  // Weights of 600 and above take the bold face when one exists.
  FT_Face face = spec.weight >= 600 && m_impl->bold ? m_impl->bold.get() : m_impl->regular.get();
  const double units = face->units_per_EM;
  // Cell metrics come from the OS/2 table as the Windows text services use them.
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const double ascent_units = os2 != nullptr ? os2->usWinAscent : face->ascender;
  // FreeType's descender is negative, hence the sign; both values stay in font units.
  const double descent_units = os2 != nullptr ? os2->usWinDescent : -face->descender;
  double em_y = 0;
  // A positive height is the cell: with 1000 units, ascent 900 and descent 350, height 20 gives 20
  // * 1000 / 1250 = 16 pixels per em. Zero falls back to 16.
  if (spec.height > 0)
    em_y = spec.height * units / (ascent_units + descent_units);
  else if (spec.height < 0)
    em_y = -spec.height;
  else
    em_y = 16;
  double em_x = em_y;
  if (spec.width > 0) {
    // Liberation Sans computes its average width over all its glyphs, Arial over the Latin
    // lower case; the recorder's pictures were laid out with Arial's figure, which the two
    // share through their identical advances.
    const double average_units = 904.0 * units / 2048.0;
    // average_units is a fixed share of the em, so the result does not depend on units: width 8
    // gives 8 * 2048 / 904 ≈ 18.12 pixels per em horizontally.
    em_x = spec.width * units / average_units;
  }
  // Sizes are 26.6 fixed point at 72 dpi, so they equal pixels. On failure the bitmap stays empty
  // with zero width and height.
  if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(em_x * 64)),
                       static_cast<FT_F26Dot6>(std::lround(em_y * 64)), 72, 72) != 0)
    return out;
  // ascent is the baseline row counted from the top of the cell; the height is at least one row.
  const int ascent = static_cast<int>(std::lround(ascent_units * em_y / units));
  const int descent = static_cast<int>(std::lround(descent_units * em_y / units));
  out.height = std::max(ascent + descent, 1);

  const FT_Int32 load_flags =
      FT_LOAD_DEFAULT | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  const FT_Render_Mode render_mode = mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
  // The pen moves by the unhinted advances, so that a line is as wide as the font's metrics say
  // (hinted advances round every glyph up or down and add up to several pixels on a long line).
  std::vector<uint32_t> code_points;
  for (size_t i = 0; i < text.size();)
    code_points.push_back(NextCodePoint(text, i));
  // linearHoriAdvance is 16.16 pixels, and adding 0x8000 before shifting rounds to the nearest
  // pixel. Characters that fail to load add no width.
  int64_t width_fixed = 0;  // 16.16 pixels
  for (uint32_t cp : code_points) {
    if (FT_Load_Char(face, cp, load_flags) != 0) continue;
    width_fixed += face->glyph->linearHoriAdvance;
  }
  out.width = static_cast<int>((width_fixed + 0x8000) >> 16);
  out.coverage.assign(static_cast<size_t>(out.width) * out.height, 0);
  // Empty text or text without loadable glyphs returns a zero-width bitmap that still has the cell
  // height.
  if (out.width == 0) return out;
  int64_t pen_fixed = 0;
  for (uint32_t cp : code_points) {
    if (FT_Load_Char(face, cp, load_flags) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    // Each origin is the rounded running sum, so rounding never accumulates: three advances of 6.5
    // place glyphs at 0, 7 and 13.
    const int pen = static_cast<int>((pen_fixed + 0x8000) >> 16);
    pen_fixed += g->linearHoriAdvance;
    // Bitmap-format glyphs are already rendered. A glyph that fails to render still moves the pen,
    // since the advance was added first.
    if (g->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(g, render_mode) != 0) continue;
    const FT_Bitmap& bm = g->bitmap;
    const int left = pen + g->bitmap_left;
    // bitmap_top is measured upward from the baseline, so the glyph's first row lands at ascent
    // minus it.
    const int top = ascent - g->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
      const int y = top + static_cast<int>(r);
      // Ink outside the box, above the ascent, below the descent or past the summed advances, is
      // cut off.
      if (y < 0 || y >= out.height) continue;
      const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      for (unsigned c = 0; c < bm.width; ++c) {
        const int x = left + static_cast<int>(c);
        if (x < 0 || x >= out.width) continue;
        uint8_t value = 0;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
          value = (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
        else
          value = row[c];
        uint8_t& dst = out.coverage[static_cast<size_t>(y) * out.width + x];
        // Taking the maximum keeps overlapping glyph edges from lightening each other.
        dst = std::max(dst, value);
      }
    }
  }
  return out;
}

}  // namespace trackette
