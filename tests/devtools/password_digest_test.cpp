/*
 * Checks the two 32-byte stored forms of a password digest against the fixture's md5sum and iconv
 * oracles, matching against either form, and UTF-8 to UTF-16 decoding. The current form holds the
 * 32 hex characters of the digest. The legacy form holds 16 hex characters, each followed by a
 * zero byte.
 */
#include "devtools/password_digest.h"

#include <gtest/gtest.h>

#include "devtools/card_tools_fixture.h"

namespace trackette {
namespace {

using test::Bytes;

Bytes AsBytes(const StoredDigest& d) {
  return Bytes(d.begin(), d.end());
}

// The cases cover an empty password, accented letters, CJK text, a four-byte character that
// becomes a surrogate pair, and a trailing blank.
const char* const kPasswords[] = {
    "",         "0000",
    "1234",     "9999",
    "a",        "correct horse battery staple",
    "pässwörd", "密码",
    "🔑key",     "ends in a blank ",
};

TEST(PasswordDigestTest, CurrentFormIsMd5sumOfTheText) {
  for (const char* password : kPasswords) {
    SCOPED_TRACE(password);
    StoredDigest d{};
    ASSERT_TRUE(CurrentDigestForm(password, &d));
    EXPECT_EQ(AsBytes(d), test::CurrentFormByMd5sum(password));
  }
  // A long text checks that the whole input is hashed and not cut at a fixed buffer size.
  const std::string long_text(100000, 'x');
  StoredDigest d{};
  ASSERT_TRUE(CurrentDigestForm(long_text, &d));
  EXPECT_EQ(AsBytes(d), test::CurrentFormByMd5sum(long_text));
}

TEST(PasswordDigestTest, LegacyFormHashesHalfTheUtf16TextAndIsStoredAsUtf16) {
  if (!test::HaveProgram("iconv")) GTEST_SKIP() << "needs iconv";
  for (const char* password : kPasswords) {
    SCOPED_TRACE(password);
    StoredDigest d{};
    ASSERT_TRUE(LegacyDigestForm(password, &d));
    EXPECT_EQ(AsBytes(d), test::LegacyFormByMd5sum(password));
  }
  // Four ASCII characters: the digest of "1\0" "2\0".
  StoredDigest d{};
  ASSERT_TRUE(LegacyDigestForm("1234", &d));
  const std::string hex = test::Md5sum(std::string("1\0002\000", 4));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(d[2 * i], hex[i]);
    EXPECT_EQ(d[2 * i + 1], 0);
  }
}

TEST(PasswordDigestTest, MatchesEitherStoredFormOverAllThirtyTwoBytes) {
  StoredDigest current{}, legacy{};
  ASSERT_TRUE(CurrentDigestForm("1234", &current));
  ASSERT_TRUE(LegacyDigestForm("1234", &legacy));
  EXPECT_TRUE(MatchesStoredDigest(current, "1234"));
  EXPECT_TRUE(MatchesStoredDigest(legacy, "1234"));
  EXPECT_FALSE(MatchesStoredDigest(current, "12345"));
  EXPECT_FALSE(MatchesStoredDigest(current, ""));
  StoredDigest last_byte = current;
  // Flipping a bit in the last byte must fail the match, so all 32 bytes are compared.
  last_byte[31] ^= 1;
  EXPECT_FALSE(MatchesStoredDigest(last_byte, "1234"));
  EXPECT_FALSE(MatchesStoredDigest(StoredDigest{}, "1234"));
  EXPECT_TRUE(IsNoPassword(StoredDigest{}));
  EXPECT_FALSE(IsNoPassword(current));
}

TEST(PasswordDigestTest, BadUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(PasswordUtf16("a\xff"), u"a\uFFFD");
  EXPECT_EQ(PasswordUtf16("\xc3"), u"\uFFFD");                      // cut short
  // An overlong sequence gives one replacement for each of its three bytes.
  EXPECT_EQ(PasswordUtf16("\xe0\x80\xaf"), u"\uFFFD\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(PasswordUtf16("\xf0\x9f\x94\x91"), u"\U0001F511");
}

}  // namespace
}  // namespace trackette
