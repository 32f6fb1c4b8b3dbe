#pragma once

// Reads one text file on a thread of its own, so that the window keeps painting and answering
// while a huge file is read.

#include <QByteArray>
#include <memory>
#include <string>
#include <variant>

#include "engine/ciarlotto.h"

namespace ciarlotto_ui {

class BackgroundLoad {
  public:
    using Result = std::variant<ciarlotto::LoadedText, std::string>;

    /// Starts reading the file at `path` (its exact bytes).
    explicit BackgroundLoad(const QByteArray& path);
    /// Asks the reading to stop and drops its result without waiting: the thread ends on its own
    /// within a piece of the file.
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

    /// Whether the reading has ended. O(1).
    bool Done() const;
    /// Once Done: the text, or the one-line reason why it could not be read.
    Result Take();

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace ciarlotto_ui
