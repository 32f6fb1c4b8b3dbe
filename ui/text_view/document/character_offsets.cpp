/*
 * Converts between byte offsets and UTF-16 offsets by walking from the nearest stored checkpoint.
 * CharacterOf and ByteOf first let Extend add checkpoints towards the place asked for, then find
 * the last one before it by binary search and decode the rest. Checkpoints stay in ascending order
 * and remain right only while bytes are appended, so Reset must come before questions about a
 * replaced text.
 */
#include "ui/text_view/document/character_offsets.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ui/text_view/document/byte_decoding.h"

namespace ciarlotto_ui {

namespace {

// Bytes between checkpoints: at 16 bytes a checkpoint, a text of 1 GiB needs 262144 of them, or 4
// MiB.
constexpr std::int64_t kSpacing = 4096;

}  // namespace

void CharacterOffsets::Reset() {
    // The entry at 0, 0 must always exist: back() and the searches rely on it.
    checkpoints_.assign(1, Checkpoint{});
}

void CharacterOffsets::Extend(std::string_view bytes, std::int64_t byte, std::int64_t character) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    Checkpoint at = checkpoints_.back();
    while (at.byte < byte && at.character < character) {
        const std::int64_t next = at.byte + kSpacing;
        // A last stretch shorter than the spacing gets no checkpoint; the callers walk it
        // themselves.
        if (next > size) return;
        while (at.byte < next) {
            // Plain ASCII eight bytes at a time: one byte, one character.
            std::uint64_t word;
            // Since next is within the text, this test also keeps the eight-byte read inside it.
            if (at.byte + 8 <= next) {
                std::memcpy(&word, bytes.data() + at.byte, 8);
                if ((word & 0x8080808080808080ULL) == 0) {
                    at.byte += 8;
                    at.character += 8;
                    continue;
                }
            }
            // A character still to be completed may change: no checkpoint after it yet.
            const DecodedCharacter decoded =
                DecodeAt(bytes, static_cast<std::size_t>(at.byte), false);
            if (decoded.length == 0) return;
            at.byte += decoded.length;
            at.character += Utf16Length(decoded.character);
        }
        try {
            // A character across the boundary puts the checkpoint up to three bytes past next.
            checkpoints_.push_back(at);
        } catch (const std::bad_alloc&) {
            return;  // answers walk on from the last checkpoint there is
        }
    }
}

const CharacterOffsets::Checkpoint& CharacterOffsets::ByByte(std::int64_t offset) const {
    const auto after = std::upper_bound(
        checkpoints_.begin(), checkpoints_.end(), offset,
        [](std::int64_t value, const Checkpoint& point) { return value < point.byte; });
    // For 5000 among checkpoints 0, 4096 and 8192, the search stops at 8192 and the step back
    // gives 4096.
    return *(after - 1);
}

const CharacterOffsets::Checkpoint& CharacterOffsets::ByCharacter(std::int64_t character) const {
    const auto after = std::upper_bound(
        checkpoints_.begin(), checkpoints_.end(), character,
        [](std::int64_t value, const Checkpoint& point) { return value < point.character; });
    return *(after - 1);
}

bool CharacterOffsets::CountAhead(std::string_view bytes, std::int64_t budget) {
    // INT64_MAX switches off the character limit, so the byte limit alone ends the walk.
    Extend(bytes, checkpoints_.back().byte + budget, INT64_MAX);
    return checkpoints_.back().byte + kSpacing > static_cast<std::int64_t>(bytes.size());
}

std::int64_t CharacterOffsets::CountSoFar(std::string_view bytes) {
    if (checkpoints_.back().byte + kSpacing > static_cast<std::int64_t>(bytes.size())) {
        return Count(bytes);
    }
    return checkpoints_.back().character;
}

std::int64_t CharacterOffsets::CharacterOf(std::string_view bytes, std::int64_t offset) {
    offset = std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(bytes.size()));
    Extend(bytes, offset, INT64_MAX);
    Checkpoint at = ByByte(offset);
    while (at.byte < offset) {
        // Decodes as final, unlike Extend, so an unfinished tail counts byte by byte and the loop
        // always advances.
        const DecodedCharacter decoded = DecodeAt(bytes, static_cast<std::size_t>(at.byte));
        if (at.byte + decoded.length > offset) break;  // inside a character: its start
        at.byte += decoded.length;
        at.character += Utf16Length(decoded.character);
    }
    return at.character;
}

std::int64_t CharacterOffsets::ByteOf(std::string_view bytes, std::int64_t character) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    Extend(bytes, INT64_MAX, character);
    Checkpoint at = ByCharacter(std::max<std::int64_t>(character, 0));
    while (at.byte < size) {
        const DecodedCharacter decoded = DecodeAt(bytes, static_cast<std::size_t>(at.byte));
        const int units = Utf16Length(decoded.character);
        // Stops before the character that holds the unit: with a four-byte character first, units
        // 0 and 1 both give byte 0, and unit 2 gives byte 4.
        if (at.character + units > character) break;
        at.byte += decoded.length;
        at.character += units;
    }
    return at.byte;
}

}  // namespace ciarlotto_ui
