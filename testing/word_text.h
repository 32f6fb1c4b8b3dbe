#pragma once

// A made-up text of any size for the tests.

#include <string>
#include <vector>

#include "engine/support/random_source.h"

namespace testing_support {

/// `size` bytes of words drawn with a strong bias towards the first of a made-up vocabulary, so
/// that some contexts recur thousands of times and others once. The same text for the same size.
inline std::string WordText(std::size_t size) {
    ciarlotto::RandomSource random(11);
    std::vector<std::string> words(3000);
    for (auto& word : words) {
        const auto letters = 1 + random.NextPosition(8);
        for (std::int64_t i = 0; i < letters; ++i) {
            word.push_back(static_cast<char>('a' + random.NextPosition(26) - 1));
        }
    }
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
        const double r = static_cast<double>(random.NextPosition(1 << 20)) / (1 << 20);
        text += words[static_cast<std::size_t>(r * r * r * static_cast<double>(words.size()))];
        text += random.NextPosition(12) == 1 ? "\n" : " ";
    }
    text.resize(size);
    return text;
}

}  // namespace testing_support
