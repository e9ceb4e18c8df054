// The command line's --json output: one JSON object per line.
#pragma once

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace trackette::test {

inline std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> objects;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    objects.push_back(nlohmann::json::parse(line));
  return objects;
}

}  // namespace trackette::test
