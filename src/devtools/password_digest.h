// The card password's digest: MD5 (libavutil) of the password, kept on the card as the lower-case
// hexadecimal text of the 16 digest bytes. Two stored forms exist: the current one (the 32 ASCII
// characters) and a legacy one (the UTF-16LE encoding of the text's first 16 characters), which is
// accepted when comparing but never written.
//
// Passwords and digests are secrets: nothing here traces or logs them, and buffers that held them
// are wiped before they are released.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace trackette {

// The 32-byte digest field of the settings sector.
using StoredDigest = std::array<uint8_t, 32>;

// Overwrites a buffer that held a secret so the compiler cannot drop the store.
void WipeSecret(void* data, size_t size);

class Cmd5Capi {
 public:
  // MD5 of the bytes as 32 lower-case hex characters (plus a terminating zero). False when the
  // digest service fails; `hex` is then cleared.
  static bool HexDigest(const void* data, size_t size, char hex[33]);
};

// The current stored form of a password's digest: MD5 of its UTF-8 text as 32 ASCII characters.
bool CurrentDigestForm(const std::string& password, StoredDigest* stored);

// The legacy stored form: MD5 of the first n bytes of the password's UTF-16LE encoding (n = its
// number of UTF-16 units), kept as the UTF-16LE encoding of the hex text's first 16 characters.
bool LegacyDigestForm(const std::string& password, StoredDigest* stored);

// True when the field holds 32 zero bytes: the card has no password.
bool IsNoPassword(const StoredDigest& stored);

// True when the field equals either stored form of the password's digest (all 32 bytes compared).
bool MatchesStoredDigest(const StoredDigest& stored, const std::string& password);

// The password as UTF-16 code units; bytes that are not valid UTF-8 become U+FFFD.
std::u16string PasswordUtf16(const std::string& password);

}  // namespace trackette
