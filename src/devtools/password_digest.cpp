/*
 * Turns passwords into stored digest forms and compares them. The current form is the MD5 hex text
 * of the password's bytes. The legacy form hashes a truncated UTF-16LE encoding and keeps the
 * first half of the hex text as UTF-16LE characters. MatchesStoredDigest accepts either form.
 * Every intermediate buffer, the MD5 context included, is wiped with WipeSecret before it is
 * released.
 */
#include "devtools/password_digest.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

namespace trackette {

namespace {

struct Md5Free {
  void operator()(AVMD5* context) const {
    // av_md5_size is the context's size in bytes, so the whole context is erased before it is
    // freed.
    WipeSecret(context, static_cast<size_t>(av_md5_size));
    av_free(context);
  }
};

// Wipes a std::string or std::u16string's characters when it goes out of scope.
template <typename Text>
struct WipeOnExit {
  Text& text;
  ~WipeOnExit() { WipeSecret(text.data(), text.size() * sizeof(typename Text::value_type)); }
};

// Decodes one UTF-8 sequence at text[i]; advances i. Invalid input yields U+FFFD for one byte.
char32_t DecodeUtf8(const std::string& text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  int extra = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    // For "é" (C3 A9) the lead C3 gives extra 1 and value 3; then 3<<6 | 0x29 gives 0xE9.
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // Fewer than extra bytes after the lead means the sequence is cut off.
  if (i + static_cast<size_t>(extra) >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms fail the minimum check: C0 80 decodes to 0, which is below 0x80. Each failure
  // advances one byte only, so the bytes that follow are decoded on their own.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<size_t>(extra) + 1;
  return value;
}

}  // namespace

void WipeSecret(void* data, size_t size) {
  // explicit_bzero's writes are kept even though the buffer is not read again.
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

bool Cmd5Capi::HexDigest(const void* data, size_t size, char hex[33]) {
  // hex ends up as 32 lowercase digits and a terminating NUL; if allocation fails it stays all
  // zeros and false is returned.
  std::memset(hex, 0, 33);
  std::unique_ptr<AVMD5, Md5Free> context(av_md5_alloc());
  if (!context) return false;
  av_md5_init(context.get());
  av_md5_update(context.get(), static_cast<const uint8_t*>(data), size);
  uint8_t digest[16];
  av_md5_final(context.get(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  WipeSecret(digest, sizeof digest);
  return true;
}

std::u16string PasswordUtf16(const std::string& password) {
  std::u16string out;
  size_t i = 0;
  while (i < password.size()) {
    const char32_t c = DecodeUtf8(password, i);
    // U+1F600 gives 0xF600 after the subtraction, and so the pair 0xD83D, 0xDE00.
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

bool CurrentDigestForm(const std::string& password, StoredDigest* stored) {
  char hex[33];
  const bool ok = Cmd5Capi::HexDigest(password.data(), password.size(), hex);
  std::memcpy(stored->data(), hex, stored->size());
  WipeSecret(hex, sizeof hex);
  return ok;
}

bool LegacyDigestForm(const std::string& password, StoredDigest* stored) {
  std::u16string units = PasswordUtf16(password);
  WipeOnExit<std::u16string> wipe_units{units};
  // The first n bytes of the UTF-16LE text, n being the number of units.
  std::string bytes;
  WipeOnExit<std::string> wipe_bytes{bytes};
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  // For "ab" the bytes 'a',0,'b',0 are cut to 'a',0.
  bytes.resize(units.size());
  char hex[33];
  const bool ok = Cmd5Capi::HexDigest(bytes.data(), bytes.size(), hex);
  // Only the first 16 hex digits are kept, each followed by a zero byte.
  for (size_t k = 0; k < 16; ++k) {
    (*stored)[2 * k] = static_cast<uint8_t>(hex[k]);
    (*stored)[2 * k + 1] = 0;
  }
  WipeSecret(hex, sizeof hex);
  return ok;
}

bool IsNoPassword(const StoredDigest& stored) {
  for (uint8_t b : stored) {
    if (b != 0) return false;
  }
  return true;
}

bool MatchesStoredDigest(const StoredDigest& stored, const std::string& password) {
  StoredDigest form{};
  bool match = CurrentDigestForm(password, &form) && form == stored;
  // The legacy form is tried only when the current one does not match.
  if (!match) match = LegacyDigestForm(password, &form) && form == stored;
  WipeSecret(form.data(), form.size());
  return match;
}

}  // namespace trackette
