// The one way trackette-cli prints JSON. Texts from recordings, card directories and file paths
// may hold bytes that are not UTF-8; they come out as U+FFFD, so the output is always valid JSON
// and printing it never throws.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace trackette::cli {

// The JSON text: on one line, or indented by `indent` blanks per level.
std::string JsonText(const nlohmann::json& value, int indent = -1);

// Prints the JSON text and a line end on standard output.
void PrintJson(const nlohmann::json& value, int indent = -1);

}  // namespace trackette::cli
