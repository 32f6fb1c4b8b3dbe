#include "bench/transition_graph.h"

#include <algorithm>
#include <cstring>

#include "engine/model/context_hash.h"
#include "engine/model/open_table.h"
#include "engine/support/huge_pages.h"

namespace bench_support {

namespace {

// Some characters of the text as a key: themselves, up to 8, else two independent 64-bit
// hashes, taken as telling them apart (a false match among a few million keys has a chance of
// about 10^-26).
struct Key {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const Key&) const = default;
};

// A second polynomial hash beside ForEachContextHash's, rolled along the text the same way.
class SecondHash {
  public:
    SecondHash(std::string_view text, std::size_t length) : text_(text), length_(length) {
        for (std::size_t j = 1; j < length; ++j) leading_ *= kBase;
    }
    std::uint64_t Of(std::string_view chars) const {
        std::uint64_t hash = 0;
        for (const char c : chars) hash = hash * kBase + static_cast<unsigned char>(c);
        return hash;
    }
    // The hash at s + 1 from the one at s.
    std::uint64_t Next(std::uint64_t hash, std::size_t s) const {
        return (hash - static_cast<unsigned char>(text_[s]) * leading_) * kBase +
               static_cast<unsigned char>(text_[s + length_]);
    }

  private:
    static constexpr std::uint64_t kBase = 0x9FB21C651E98DF25ULL;
    std::string_view text_;
    std::size_t length_;
    std::uint64_t leading_ = 1;
};

Key KeyOf(std::string_view chars, const SecondHash& second) {
    if (chars.size() <= ciarlotto::kPackedContext) return {ciarlotto::ContextHash(chars), 0};
    return {ciarlotto::ContextHash(chars), second.Of(chars)};
}

std::uint64_t SlotHash(std::uint64_t key) {
    return key;
}
std::uint64_t SlotHash(const Key& key) {
    return key.first;
}

// A key (packed characters, or a Key) with where it was first met and a value.
template <typename KeyType, typename Value>
struct Entry {
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    KeyType key{};
    std::uint32_t position = kEmpty;
    Value value{};
    bool Empty() const { return position == kEmpty; }
    std::uint64_t Hash() const { return SlotHash(key); }
};

// On huge pages, as the program's own large arrays, so that the slots the pass asks for ahead do
// not each wait for the address cache.
template <typename KeyType, typename Value>
using HugePageTable = ciarlotto::OpenTable<Entry<KeyType, Value>,
                                           ciarlotto::LargeArrayAllocator<Entry<KeyType, Value>>>;

template <typename KeyType, typename Value>
class KeyTable : public HugePageTable<KeyType, Value> {
  public:
    // The entry of `key`, made if new.
    Entry<KeyType, Value>& At(const KeyType& key, std::uint32_t position) {
        auto* entry = this->Insert(SlotHash(key), [&](const auto& e) { return e.key == key; });
        if (entry->Empty()) {
            entry->key = key;
            entry->position = position;
        }
        return *entry;
    }

    const Entry<KeyType, Value>* Get(const KeyType& key) const {
        return this->Find(SlotHash(key), [&](const auto& e) { return e.key == key; });
    }

    void Prefetch(const KeyType& key) const {
        HugePageTable<KeyType, Value>::Prefetch(SlotHash(key));
    }
};

// Counts every (length)-gram at positions 0 .. positions - 1 in one pass, then calls add(first
// position, count) for each distinct one. The slot of the gram a few positions on is asked for
// ahead, so that the waits for slots overlap.
template <typename KeyType, typename Add>
void CountGrams(std::string_view text, std::size_t length, std::size_t positions, Add add) {
    constexpr std::size_t kAhead = 64;
    const SecondHash second(text, length);
    KeyTable<KeyType, std::uint32_t> grams;
    KeyType ahead[kAhead];
    std::uint64_t secondHash = positions > 0 ? second.Of(text.substr(0, length)) : 0;
    ciarlotto::ForEachContextHash(text, length, 0, positions, [&](std::size_t s, std::uint64_t h) {
        KeyType& key = ahead[s % kAhead];
        if (s >= kAhead) ++grams.At(key, static_cast<std::uint32_t>(s - kAhead)).value;
        if constexpr (std::is_same_v<KeyType, Key>) {
            key = {h, secondHash};
            if (s + 1 < positions) secondHash = second.Next(secondHash, s);
        } else {
            key = h;
        }
        grams.Prefetch(key);
    });
    for (std::size_t s = positions > kAhead ? positions - kAhead : 0; s < positions; ++s) {
        ++grams.At(ahead[s % kAhead], static_cast<std::uint32_t>(s)).value;
    }
    grams.ForEach([&](const auto& entry) { add(entry.position, entry.value); });
}

}  // namespace

struct TransitionGraph::Contexts : KeyTable<Key, std::uint32_t> {
    explicit Contexts(std::string_view text, std::size_t depth) : second(text, depth) {}
    SecondHash second;
};

TransitionGraph::TransitionGraph(std::string_view text, int depth)
    : text_(text), depth_(static_cast<std::size_t>(depth)) {
    const std::size_t positions = text.size() > depth_ ? text.size() - depth_ : 0;

    // Grams by context, then by successor; a node for each context.
    struct Gram {
        std::uint32_t node;
        unsigned char code;
        std::uint32_t count;
        std::uint32_t position;
    };
    std::vector<Gram> sorted;
    contexts_ = std::make_unique<Contexts>(text, depth_);
    const auto add = [&](std::uint32_t position, std::uint32_t count) {
        const std::string_view context = text.substr(position, depth_);
        auto& node = contexts_->At(KeyOf(context, contexts_->second), position);
        if (node.value == 0) node.value = static_cast<std::uint32_t>(contexts_->Used());
        sorted.push_back(
            {node.value - 1, static_cast<unsigned char>(text[position + depth_]), count, position});
    };
    if (depth_ + 1 <= ciarlotto::kPackedContext) {
        CountGrams<std::uint64_t>(text, depth_ + 1, positions, add);
    } else {
        CountGrams<Key>(text, depth_ + 1, positions, add);
    }
    std::sort(sorted.begin(), sorted.end(), [](const Gram& a, const Gram& b) {
        return a.node != b.node ? a.node < b.node : a.code < b.code;
    });
    const std::size_t nodes = contexts_->Used();
    first_.assign(nodes + 1, 0);
    cumulative_.resize(sorted.size());
    link_.resize(sorted.size());
    code_.resize(sorted.size());
    for (const Gram& gram : sorted) ++first_[gram.node + 1];
    for (std::size_t n = 0; n < nodes; ++n) first_[n + 1] += first_[n];
    for (std::size_t n = 0; n < nodes; ++n) {
        std::uint32_t running = 0;
        for (std::uint32_t e = first_[n]; e < first_[n + 1]; ++e) {
            cumulative_[e] = running += sorted[e].count;
            code_[e] = sorted[e].code;
            // The context after the gram, where it was first met: it may have successors only
            // elsewhere.
            link_[e] = NodeOf(text.substr(sorted[e].position + 1, depth_));
        }
    }
}

TransitionGraph::~TransitionGraph() = default;

std::uint32_t TransitionGraph::NodeOf(std::string_view context) const {
    if (context.size() != depth_) return kNone;
    const auto* entry = contexts_->Get(KeyOf(context, contexts_->second));
    return entry ? entry->value - 1 : kNone;
}

int TransitionGraph::Draw(std::uint32_t& node, ciarlotto::RandomSource& random) const {
    if (node == kNone) {
        random.NextPosition(0);
        return ciarlotto::kDeadEnd;
    }
    const std::uint32_t begin = first_[node];
    const std::uint32_t end = first_[node + 1];
    const auto R = static_cast<std::uint32_t>(random.NextPosition(cumulative_[end - 1]));
    std::uint32_t e = begin;
    if (end - begin <= 8) {
        while (cumulative_[e] < R) ++e;
    } else {
        e = static_cast<std::uint32_t>(
            std::lower_bound(cumulative_.begin() + begin, cumulative_.begin() + end, R) -
            cumulative_.begin());
    }
    node = link_[e];
    return code_[e];
}

std::size_t TransitionGraph::Bytes() const {
    return contexts_->Bytes() +
           (first_.capacity() + cumulative_.capacity() + link_.capacity()) * 4 + code_.capacity();
}

}  // namespace bench_support
