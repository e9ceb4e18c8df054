// The order of a recording list: by start time, then gathered by group key. The player's list and
// the background jobs' list of card recordings both use it, so that a position in one names the
// same recording in the other.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include "common/date_time.h"

namespace trackette {

// Sorts `items` by the start stamp `start_of(item)` returns (six stamp bytes, local time, earliest
// first; equal times keep their order), then gathers them by `group_of(item)`: groups come in
// the order of their earliest recording and keep time order inside.
template <typename T, typename StartOf, typename GroupOf>
void OrderByTimeThenGroup(std::vector<T>& items, StartOf start_of, GroupOf group_of) {
  struct Keyed {
    std::time_t start;
    size_t group_rank;
    size_t at;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    keyed.push_back({StampToTime(start_of(items[i])), 0, i});
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.start < b.start; });
  // A group ranks by where its earliest recording stands.
  std::map<uint16_t, size_t> rank;
  for (Keyed& k : keyed) {
    const auto [it, added] =
        rank.emplace(static_cast<uint16_t>(group_of(items[k.at])), rank.size());
    k.group_rank = it->second;
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.group_rank < b.group_rank; });
  std::vector<T> out;
  out.reserve(items.size());
  for (const Keyed& k : keyed)
    out.push_back(std::move(items[k.at]));
  items = std::move(out);
}

}  // namespace trackette
