/*
 * Loads a regular file from disk into a LoadedText, or returns a one-line message saying why not.
 * The checks run from kind to size to opening, so a folder, special file or oversized file is
 * turned away before a stream exists. The bytes are then read in one large read, followed by small
 * ones until the end, and moved into MakeLoadedText without a copy.
 */
#include "engine/text_file.h"

#include <fstream>
#include <system_error>

#include "engine/huge_pages.h"

namespace ciarlotto {

namespace {

std::string Quoted(const std::filesystem::path& path) {
    std::string quoted(1, '"');
    quoted += path.filename().string();
    quoted += '"';
    return quoted;
}

}  // namespace

std::variant<LoadedText, std::string> ReadTextFile(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || status.type() == fs::file_type::not_found) {
        return "Cannot load " + Quoted(path) + ": the file does not exist any more.";
    }
    if (status.type() == fs::file_type::directory) {
        return "Cannot load " + Quoted(path) + ": it is a folder, not a file.";
    }
    if (status.type() != fs::file_type::regular) {
        return "Cannot load " + Quoted(path) + ": it is not a regular file.";
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return "Cannot load " + Quoted(path) + ": its size cannot be read.";
    if (size > static_cast<std::uintmax_t>(kMaxTextLength)) {
        return "Cannot load " + Quoted(path) + ": it is larger than 2147483647 bytes.";
    }

    std::ifstream in(path, std::ios::binary);
    if (!in) return "Cannot load " + Quoted(path) + ": it cannot be opened for reading.";
    std::string bytes;
    // Reserve, advise, then resize: resize writes zeros to the pages, and the advice has to be in
    // place before that first touch.
    bytes.reserve(static_cast<std::size_t>(size));
    AdviseHugePages(bytes.data(), bytes.capacity());
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank since its size was taken leaves fewer bytes than asked, so the
    // zero-filled rest is cut off.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // A file may still be growing: read on to its real end, within the size limit.
    char chunk[65536];
    while (in && !in.eof()) {
        in.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (static_cast<std::int64_t>(bytes.size()) > kMaxTextLength) {
            return "Cannot load " + Quoted(path) + ": it is larger than 2147483647 bytes.";
        }
    }
    // Reaching the end also sets failbit, so only badbit tells a real read error.
    if (in.bad()) return "Cannot load " + Quoted(path) + ": reading it failed.";
    return MakeLoadedText(std::move(bytes));
}

}  // namespace ciarlotto
