// Eight-byte prefixes of texts as integers, so that most comparisons of a sort are one compare.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavrel {

// The first eight bytes of the text, big-endian, zero-padded; with `upperCase` the letters a to
// z count as upper case. Two texts whose keys differ compare as their keys do (bytes unsigned,
// a shorter text first); equal keys say nothing, and the texts themselves must be compared.
inline std::uint64_t PrefixKey(std::string_view text, bool upperCase) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint64_t byte = 0;
        if (i < text.size()) {
            byte = static_cast<unsigned char>(text[i]);
            if (upperCase && byte >= 'a' && byte <= 'z') byte -= 'a' - 'A';
        }
        key = (key << 8) | byte;
    }
    return key;
}

}  // namespace kavrel
