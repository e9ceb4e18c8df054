/*
 * Dumps JSON with ensure_ascii off, so UTF-8 text stays unescaped, and with the replace handler
 * for invalid bytes; PrintJson adds a newline.
 */
#include "cli/json_output.h"

#include <cstdio>

namespace trackette::cli {

std::string JsonText(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PrintJson(const nlohmann::json& value, int indent) {
  std::printf("%s\n", JsonText(value, indent).c_str());
}

}  // namespace trackette::cli
