#pragma once

// The toolkit's start, watched: where it finds no display it can use it would abort with several
// lines of its own; the program ends instead with one line and status 1.

namespace ciarlotto_app {

/// While it lives, the toolkit's messages are held back, and a fatal one (no display could be
/// opened) ends the program at once with one line on standard error and kNoDisplay. When it
/// goes, the messages held are handed on as they came.
class ToolkitStart {
  public:
    ToolkitStart();
    ~ToolkitStart();
    ToolkitStart(const ToolkitStart&) = delete;
    ToolkitStart& operator=(const ToolkitStart&) = delete;
};

}  // namespace ciarlotto_app
