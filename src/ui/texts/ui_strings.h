// Interface texts: one process-wide language and the string tables compiled into the program.
#pragma once

#include <QMap>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace trackette {

inline constexpr uint16_t kEnglish = 1033;

// The language every window takes its texts from.
uint16_t UiLanguage();
void SetUiLanguage(uint16_t language);

// The text with this id in the current language; falls back to the table of the same primary
// language, then to English; an id no table holds gives an empty text.
QString LoadUiString(uint32_t id);
QString LoadUiString(uint32_t id, uint16_t language);

// True when a string table is stored under exactly this language id.
bool HasStringTable(uint16_t language);

// The texts stored under exactly this table id, by string id, without any fallback; empty when
// no table is stored under it.
QMap<uint32_t, QString> StoredStringTable(uint16_t table);

// The ids under which the string tables are stored (1 and 10 stand for Arabic and Spanish).
std::vector<uint16_t> StoredTableIds();

// The language chosen at start from the stored LanguageID text ("NULL" when absent) and the
// user's default language id.
uint16_t ChooseLanguage(const std::string& stored, uint16_t user_default);

// The user's default language id, from the locale of the process environment (LC_ALL,
// LC_MESSAGES, LANG); 1033 when it cannot be told.
uint16_t UserDefaultLanguage();

}  // namespace trackette
