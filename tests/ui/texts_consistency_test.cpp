// Every string table against the English one: each English id is there, with a text that keeps
// the English text's placeholders (same kinds, same order) and its blanks at either end.
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include "ui/texts/ui_strings.h"

namespace trackette {
namespace {

// The printf conversions ("%c", "%5.2lf"; "%%" is none) and the numbered arguments ("%1") of a
// text, in order.
QStringList Placeholders(const QString& text) {
  static const QRegularExpression kPlaceholder(QStringLiteral(
      R"(%%|%[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|L|z|j|t|I64|I32|I)?[diouxXeEfFgGaAcCsSpn]|%[1-9]\d?)"));
  QStringList found;
  for (auto it = kPlaceholder.globalMatch(text); it.hasNext();) {
    const QString match = it.next().captured(0);
    if (match != QStringLiteral("%%")) found << match;
  }
  return found;
}

bool StartsWithBlank(const QString& text) {
  return !text.isEmpty() && text.front().isSpace();
}

bool EndsWithBlank(const QString& text) {
  return !text.isEmpty() && text.back().isSpace();
}

TEST(UiStringTables, PlaceholdersAreFoundInOrder) {
  struct Case {
    const char* text;
    QStringList expected;
  };
  const Case cases[] = {
      {"Please make sure your disk is %c:\\ .", {"%c"}},
      {"%s GMT +%d", {"%s", "%d"}},
      {"100%% done", {}},
      {"%5.2f km, %lu frames, %-8s", {"%5.2f", "%lu", "%-8s"}},
      {"%1 of %2", {"%1", "%2"}},
      {"no placeholder: 50 %", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Placeholders(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(UiStringTables, EveryTableHoldsEveryEnglishTextWithItsPlaceholders) {
  const QMap<uint32_t, QString> english = StoredStringTable(kEnglish);
  ASSERT_FALSE(english.isEmpty());
  for (uint16_t table : StoredTableIds()) {
    if (table == kEnglish) continue;
    const QMap<uint32_t, QString> texts = StoredStringTable(table);
    for (auto it = english.begin(); it != english.end(); ++it) {
      const uint32_t id = it.key();
      const QString& source = it.value();
      SCOPED_TRACE(testing::Message()
                   << "table " << table << ", id " << id << ": \"" << source.toStdString() << "\"");
      const auto found = texts.find(id);
      if (found == texts.end()) {
        ADD_FAILURE() << "no text";
        continue;
      }
      const QString& text = found.value();
      EXPECT_EQ(text.isEmpty(), source.isEmpty()) << text.toStdString();
      EXPECT_EQ(Placeholders(text).join(u' ').toStdString(),
                Placeholders(source).join(u' ').toStdString())
          << text.toStdString();
      // Texts that are put together with others keep the blanks that separate them.
      EXPECT_EQ(StartsWithBlank(text), StartsWithBlank(source)) << text.toStdString();
      EXPECT_EQ(EndsWithBlank(text), EndsWithBlank(source)) << text.toStdString();
    }
  }
}

}  // namespace
}  // namespace trackette
