#pragma once

// Reading a text file off the window's thread, as the dialog's Load and the window's own opening
// (a file from the command line or a drop) both do.

#include <memory>
#include <string>
#include <variant>

#include "engine/ciarlotto.h"
#include "engine/text/text_file.h"
#include "ui/common/background_task.h"

namespace ciarlotto_ui {

/// The text read, or why it could not be, for the window that asked to say in its own words.
using TextLoadResult = std::variant<ciarlotto::LoadedText, ciarlotto::LoadRefusal>;
using TextLoad = TaskOf<TextLoadResult>;

/// Starts reading the file at `path` (its exact bytes) on the window's pool; the task's Finished
/// follows on the window's thread. Dropping the task cancels the read and waits for it.
std::unique_ptr<TextLoad> StartTextLoad(std::string path);

}  // namespace ciarlotto_ui
