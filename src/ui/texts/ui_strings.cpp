/*
 * Loads the interface string tables from Qt resources once, keyed by language id, and answers text
 * lookups for the current language. AllTables builds every table on first use from its resource
 * file, and later calls share those read-only tables. The current language is an atomic value that
 * SetUiLanguage writes and LoadUiString reads. A lookup falls back from the exact id to its
 * primary language and then to English. ChooseLanguage and UserDefaultLanguage turn a stored
 * setting, or the locale in the environment, into a language id.
 */
#include "ui/texts/ui_strings.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Resources of a static library are registered by hand.
static void InitStringResources() {
  // Registers the strings resource so the :/texts paths resolve; AllTables calls it before opening
  // any file.
  Q_INIT_RESOURCE(strings);
}

namespace trackette {
namespace {

using StringTable = QHash<uint32_t, QString>;

// Atomic so that the language can be read and set from different threads without a data race.
std::atomic<uint16_t> g_language{kEnglish};

// Tables are stored under these ids; Arabic and Spanish under their primary language alone.
constexpr std::array<uint16_t, 14> kStoredTables = {1,    10,   1028, 1029, 1031, 1033, 1036,
                                                    1041, 1042, 1045, 1046, 1049, 1055, 2052};

// A backslash followed by n, t or s gives a newline, a tab or a space. Before any other character
// it is dropped and the character kept, so "\\" gives "\". A lone trailing backslash is kept. For
// example, "a\sb\\" gives "a b\".
QString Unescape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const QChar n = text[++i];
    if (n == u'n') {
      out += u'\n';
    } else if (n == u't') {
      out += u'\t';
    } else if (n == u's') {
      out += u' ';  // keeps blanks at the end of a text visible in the data file
    } else {
      out += n;
    }
  }
  return out;
}

// One line per text: the decimal id, a tab, the text with \n, \t, \\ and \s escapes.
StringTable ParseTable(const QByteArray& data) {
  // Lines that are empty, start with '#', have no tab, start with a tab or have a non-numeric id
  // are skipped. A later line with the same id replaces an earlier one, and the '\r' of CRLF line
  // ends is removed.
  StringTable table;
  const QString all = QString::fromUtf8(data);
  for (const QString& line : all.split(u'\n')) {
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const qsizetype tab = line.indexOf(u'\t');
    if (tab <= 0) continue;
    bool ok = false;
    const uint32_t id = line.left(tab).toUInt(&ok);
    if (!ok) continue;
    QString text = line.mid(tab + 1);
    if (text.endsWith(u'\r')) text.chop(1);
    table.insert(id, Unescape(text));
  }
  return table;
}

struct Tables {
  QHash<uint16_t, StringTable> by_language;
};

const Tables& AllTables() {
  // The lambda runs once, on first use. The initialisation of a function-local static is
  // thread-safe, and a resource file that cannot be opened simply leaves its language out.
  static const Tables tables = [] {
    Tables t;
    InitStringResources();
    for (uint16_t id : kStoredTables) {
      QFile file(QStringLiteral(":/texts/strings_%1.txt").arg(id));
      if (file.open(QIODevice::ReadOnly)) t.by_language.insert(id, ParseTable(file.readAll()));
    }
    return t;
  }();
  return tables;
}

const StringTable* TableFor(uint16_t language) {
  const auto& all = AllTables().by_language;
  auto it = all.find(language);
  return it == all.end() ? nullptr : &it.value();
}

}  // namespace

uint16_t UiLanguage() {
  return g_language.load();
}

void SetUiLanguage(uint16_t language) {
  g_language.store(language);
}

bool HasStringTable(uint16_t language) {
  return TableFor(language) != nullptr;
}

// Copied into a QMap, so the texts come back sorted by id. An unknown table gives an empty map.
QMap<uint32_t, QString> StoredStringTable(uint16_t table) {
  QMap<uint32_t, QString> texts;
  if (const StringTable* stored = TableFor(table)) {
    for (auto it = stored->begin(); it != stored->end(); ++it)
      texts.insert(it.key(), it.value());
  }
  return texts;
}

std::vector<uint16_t> StoredTableIds() {
  return std::vector<uint16_t>(kStoredTables.begin(), kStoredTables.end());
}

QString LoadUiString(uint32_t id) {
  return LoadUiString(id, UiLanguage());
}

QString LoadUiString(uint32_t id, uint16_t language) {
  // The tables of other languages may hold fewer texts than the English one: a text missing
  // there comes from the next table of the chain rather than showing as a blank.
  const std::array<uint16_t, 3> chain = {language, static_cast<uint16_t>(language & 0x3FF),
                                         kEnglish};
  for (uint16_t lang : chain) {
    if (const StringTable* table = TableFor(lang)) {
      auto it = table->find(id);
      if (it != table->end()) return it.value();
    }
  }
  return QString();
}

uint16_t ChooseLanguage(const std::string& stored, uint16_t user_default) {
  // Any stored value other than "NULL" is parsed as decimal and truncated to 16 bits: "1036" gives
  // 1036, and non-numeric text gives 0.
  if (stored != "NULL") return static_cast<uint16_t>(std::strtol(stored.c_str(), nullptr, 10));
  // The user's default is taken only when it is in this list; otherwise English is used.
  static constexpr std::array<uint16_t, 14> kAccepted = {1028, 1029, 1031, 1033, 1034, 1036, 1041,
                                                         1042, 1045, 1046, 1049, 1055, 2052, 14337};
  for (uint16_t id : kAccepted)
    if (id == user_default) return id;
  return kEnglish;
}

uint16_t UserDefaultLanguage() {
  const char* locale = nullptr;
  // The first non-empty variable wins, in the order LC_ALL, LC_MESSAGES, LANG.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != 0) {
      locale = v;
      break;
    }
  }
  if (locale == nullptr) return kEnglish;
  const std::string l(locale);
  // "pt_BR.UTF-8" gives "pt". With none of "_.@" present, npos keeps the whole string.
  const std::string lang = l.substr(0, l.find_first_of("_.@"));
  // A region is read only right after '_', and only two characters: "pt_BR.UTF-8" gives "BR".
  const std::string region = l.size() > lang.size() + 1 && l[lang.size()] == '_'
                                 ? l.substr(lang.size() + 1, 2)
                                 : std::string();
  struct Entry {
    const char* lang;
    const char* region;  // empty: any region
    uint16_t id;
  };
  static constexpr Entry kLocales[] = {
      {"ar", "", 14337}, {"zh", "TW", 1028}, {"zh", "HK", 3076}, {"zh", "", 2052},
      {"cs", "", 1029},  {"de", "", 1031},   {"en", "US", 1033}, {"en", "GB", 2057},
      {"en", "", 1033},  {"es", "", 1034},   {"fr", "", 1036},   {"ja", "", 1041},
      {"ko", "", 1042},  {"pl", "", 1045},   {"pt", "BR", 1046}, {"pt", "", 2070},
      {"ru", "", 1049},  {"tr", "", 1055},   {"nl", "", 1043},   {"it", "", 1040},
  };
  // The first match wins, so region-specific entries come before a language's any-region entry:
  // pt_BR gives 1046 and pt_PT gives 2070. Locales such as "C" match nothing and give English.
  for (const Entry& e : kLocales) {
    if (lang == e.lang && (e.region[0] == 0 || region == e.region)) return e.id;
  }
  return kEnglish;
}

}  // namespace trackette
