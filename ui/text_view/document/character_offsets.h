#pragma once

// Where the characters of a text box are as screen readers count them: in UTF-16 code units of
// the text as shown, while the box holds bytes. For a text of any size, one checkpoint every
// 4 KiB, taken only as far as a question needs and kept while the text only grows. Standard C++.

#include <cstdint>
#include <string_view>
#include <vector>

namespace ciarlotto_ui {

class CharacterOffsets {
  public:
    /// Forgets every checkpoint, for a text replaced or emptied.
    void Reset();

    /// The character offset at which byte `offset` (a character's start, or the end) stands.
    /// O(offset) the first time a place is asked for, then O(4 KiB).
    std::int64_t CharacterOf(std::string_view bytes, std::int64_t offset);

    /// The byte where the character that holds code unit `character` starts; the number of bytes
    /// for a `character` at or past the end. Costs as CharacterOf.
    std::int64_t ByteOf(std::string_view bytes, std::int64_t character);

    /// How many code units the whole text takes. O(bytes) the first time.
    std::int64_t Count(std::string_view bytes) {
        return CharacterOf(bytes, static_cast<std::int64_t>(bytes.size()));
    }

    /// Takes checkpoints over up to `budget` more bytes, so that a count of a long text can be
    /// had in slices between events. Whether the count is then cheap (under 4 KiB to walk).
    bool CountAhead(std::string_view bytes, std::int64_t budget);
    /// The count of the whole text once CountAhead has come near its end, and until then the
    /// count of the part it has walked. O(4 KiB).
    std::int64_t CountSoFar(std::string_view bytes);

  private:
    struct Checkpoint {
        std::int64_t byte = 0;
        std::int64_t character = 0;
    };
    // Takes checkpoints on until one reaches `byte` or `character`, or the known bytes end.
    void Extend(std::string_view bytes, std::int64_t byte, std::int64_t character);
    // The last checkpoint at or before byte `offset`, or before code unit `character`.
    const Checkpoint& ByByte(std::int64_t offset) const;
    const Checkpoint& ByCharacter(std::int64_t character) const;

    std::vector<Checkpoint> checkpoints_{Checkpoint{}};
};

}  // namespace ciarlotto_ui
