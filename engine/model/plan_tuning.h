#pragma once

// The figures a model's plan is made with, each with the reason for it; what they rest on is
// measured in bench/NOTES.md. None of them is read off the machine: the same input gets the same
// plan everywhere, and the machine's cores only change how fast it is carried out.

#include <cstddef>
#include <cstdint>

namespace ciarlotto::tuning {

// --- Which layout ---

/// From this many positions, shallow contexts are few beside the text's length, and counting
/// every gram to make all nodes at once takes less than the index and its first searches.
inline constexpr std::size_t kAllNodesAtOnce = std::size_t{1} << 22;

/// The deepest context all nodes at once is made for: its gram packs into one word.
inline constexpr int kAllNodesDeepest = 4;

/// Deeper than this, a run of known length on a text large enough for all nodes at once takes a
/// whole graph instead: its grams, counted a shard a thread, are many enough to pay for it.
inline constexpr int kAllNodesBeforeWholeGraph = 3;

/// From this size, counting a stretch a thread takes less than a whole graph again at depth 4:
/// each thread's table of its stretch then holds most grams of a text of repeated words.
inline constexpr std::size_t kAllNodesAgainFrom = std::size_t{256} << 20;

/// Up to this depth a walk meets few contexts of one successor: every context it meets gets a
/// node. Deeper, contexts of one successor are marked in the index and passed by.
inline constexpr int kNodesForAll = 4;

/// From this size a whole graph is built for a run of any length: the index's scattered stores
/// grow dearer a position as the text grows, and its positions take 4 bytes each.
inline constexpr std::size_t kWholeGraphForAnyRun = std::size_t{64} << 20;

/// Deeper than kNodesForAll, a text below kWholeGraphForAnyRun whose distinct (d+1)-grams are
/// more than this share of its positions takes the marked index however long the run: most of
/// its contexts have one successor, which the index's walk reads from the text as fast as a whole
/// graph's, and the graph would take ten times the index's memory.
inline constexpr double kWholeGraphMostGramsPerPosition = 0.5;

/// Below this a model is built on the window's thread in the other layouts within a frame, and a
/// walk of any length soon comes back to the contexts it met: a whole graph never pays.
inline constexpr std::size_t kWholeGraphLeastText = std::size_t{1} << 19;

// --- What a whole graph may take ---

/// Its build's tables, for a run long enough to repay it: six times the text, what the index it
/// would give way to takes at depths 5-10 anyway.
inline constexpr std::size_t kWholeGraphBytesPerTextByte = 6;

/// For a run of any length, the text's size: a text too varied for that takes the index.
inline constexpr std::size_t kWholeGraphBytesPerTextByteForAnyRun = 1;

/// At least this, which holds the graph of a few MB of text at every depth.
inline constexpr std::size_t kWholeGraphLeastBudget = std::size_t{64} << 20;

/// At most this, so that a plan made for a huge text stays within the machines it runs on.
inline constexpr std::size_t kWholeGraphMostBudget = std::size_t{6} << 30;

/// The least its tables take for each distinct (d+1)-gram at their largest: a gram's slot of 16
/// bytes at most 70% full, and the context's.
inline constexpr std::size_t kWholeGraphLeastBytesPerGram = 32;

/// The same with the grams of 9 to 16 characters kept as themselves, in slots of 24 bytes.
inline constexpr std::size_t kWholeGraphLeastBytesPerPackedGram = 48;

/// Its contexts split into so many shards at most, fixed by the text's size alone: enough for
/// every core of a large machine to take several in turn.
inline constexpr int kWholeGraphMostShards = 64;

/// A shard for each so many positions, below kWholeGraphMostShards.
inline constexpr std::size_t kPositionsPerShard = std::size_t{1} << 16;

// --- All nodes at once ---

/// Its grams counted in a stretch of the text for each so many positions, 8 stretches at most:
/// fixed by the text's size, so that its tables take the same whatever the threads.
inline constexpr std::size_t kPositionsPerStretch = std::size_t{1} << 21;
inline constexpr int kMostStretches = 8;

/// One distinct gram in this many positions is as many as its tables may take.
inline constexpr std::size_t kPositionsPerGram = 32;

/// However small the text, so many distinct grams are allowed.
inline constexpr std::size_t kLeastGrams = 4096;

// --- The index ---

/// The nodes made as walks go take at most this, or an eighth of the text if that is more.
inline constexpr std::size_t kNodeBytes = std::size_t{32} << 20;
inline constexpr std::size_t kTextBytesPerNodeByte = 8;

/// Sorting every bucket of an index ahead of the walk costs this a byte of text on one thread.
inline constexpr double kSortAheadNsPerByte = 200;

/// Below this a text's buckets are small, and a walk sorts those it meets at once.
inline constexpr std::size_t kSortAheadLeastText = std::size_t{4} << 20;

/// The threads sorting ahead is reckoned with: those a machine of 8 cores spares the walk. Fewer
/// only sort it slower, beside a walk that sorts the buckets it meets first either way, as it does
/// alone on one core.
inline constexpr double kSortAheadThreads = 7;

// --- What a run costs, for the choice between building whole and walking lazily ---

/// The threads a whole graph's build is reckoned with: the plan is the same on every machine, so
/// it is made for a middling one; more cores only make it quicker.
inline constexpr double kPlanThreads = 4;

/// A cold step of the lazy layouts, in a first run on a text of so many MB: most steps meet a
/// context for the first time, search a bucket of the index and make its node.
inline constexpr double kColdStepNsPerMB = 1500;
inline constexpr double kColdStepLeastNs = 200;

/// A whole graph's build at depth 5-7: so much a byte of text a thread, more a byte of its first
/// part (where most grams are new and its tables grow), and a least cost however small the text.
inline constexpr double kWholeBuildNsPerByte = 86;
inline constexpr double kWholeBuildFirstNsPerByte = 260;
inline constexpr std::size_t kWholeBuildFirstBytes = std::size_t{256} << 10;
inline constexpr double kWholeBuildLeastNs = 200'000;

/// Shallower, its grams are fewer; deeper than 7, longer to compare.
inline constexpr double kWholeBuildShallowFactor = 0.4;
inline constexpr double kWholeBuildDeepFactor = 1.9;

// --- The estimate of distinct grams ---

/// The positions it reads, in 64 stretches spread over the text: the whole of a smaller text.
inline constexpr std::size_t kGramSample = std::size_t{16} << 20;

/// Its error, some 2%: a count must pass a limit by this share before the plan trusts it.
inline constexpr std::size_t kGramEstimateMarginShare = 32;

}  // namespace ciarlotto::tuning
