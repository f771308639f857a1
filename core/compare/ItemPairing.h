// The items of two builds paired: by their full key first, then by a name unique among the rest.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavrel {

// Positions in the baseline's and the project's lists.
struct ItemPairing {
    std::vector<std::pair<std::size_t, std::size_t>> byKey;   // in the project's order
    std::vector<std::pair<std::size_t, std::size_t>> byName;  // in the baseline's order
    std::vector<std::size_t> removed;                         // baseline positions, in order
    std::vector<std::size_t> added;                           // project positions, in order
};

// Each project item takes the first baseline item with the same key that is still waiting. Of
// the items left on both sides, those whose name occurs once among each side's leftovers are the
// same item under another owner. key(item) and name(item) return std::string.
template <class Item, class Key, class Name>
ItemPairing PairItems(const std::vector<Item>& baseline, const std::vector<Item>& project, const Key& key,
                      const Name& name) {
    ItemPairing pairing;
    std::unordered_map<std::string, std::deque<std::size_t>> waiting;
    waiting.reserve(baseline.size());
    for (std::size_t i = 0; i < baseline.size(); ++i) waiting[key(baseline[i])].push_back(i);
    std::vector<bool> paired(baseline.size(), false);
    std::vector<std::size_t> projectLeft;
    for (std::size_t j = 0; j < project.size(); ++j) {
        auto found = waiting.find(key(project[j]));
        if (found == waiting.end() || found->second.empty()) {
            projectLeft.push_back(j);
            continue;
        }
        const std::size_t i = found->second.front();
        found->second.pop_front();
        paired[i] = true;
        pairing.byKey.emplace_back(i, j);
    }

    std::unordered_map<std::string, std::size_t> beforeCount, afterCount, afterIndex;
    for (std::size_t i = 0; i < baseline.size(); ++i) {
        if (!paired[i]) ++beforeCount[name(baseline[i])];
    }
    for (std::size_t j : projectLeft) {
        ++afterCount[name(project[j])];
        afterIndex[name(project[j])] = j;
    }
    std::vector<bool> pairedByName(project.size(), false);
    for (std::size_t i = 0; i < baseline.size(); ++i) {
        if (paired[i]) continue;
        const std::string itemName = name(baseline[i]);
        auto count = afterCount.find(itemName);
        if (beforeCount[itemName] == 1 && count != afterCount.end() && count->second == 1) {
            const std::size_t j = afterIndex[itemName];
            pairedByName[j] = true;
            pairing.byName.emplace_back(i, j);
        } else {
            pairing.removed.push_back(i);
        }
    }
    for (std::size_t j : projectLeft) {
        if (!pairedByName[j]) pairing.added.push_back(j);
    }
    return pairing;
}

}  // namespace kavrel
