#pragma once

// A host without a window that writes the output away as it comes: through a small buffer to a
// file descriptor, so that memory does not grow with the count and a pipe's reader gets the first
// bytes at once. A failed write or an interrupt stops the run as Stop does in the window.

#include <csignal>
#include <string>

#include "engine/run/buffer_host.h"

namespace ciarlotto_gen {

/// The buffer host's boxes, with the output written away instead of kept.
class StreamHost : public ciarlotto::BufferHost {
  public:
    /// Writes to `fd`; `interrupted`, set from a signal handler, stops the run as Stop does.
    StreamHost(int fd, const volatile std::sig_atomic_t* interrupted);

    /// Writes what the buffer holds. Whether every write so far went through. Blocks while the
    /// reader does.
    bool Flush();
    /// The errno value of the first failed write, or 0.
    int WriteError() const { return error_; }
    /// How many bytes were written, and the last of them.
    std::int64_t Written() const { return written_; }
    char LastByte() const { return last_; }

    void ClearOutput() override {}
    void AppendOutput(unsigned char ch) override;
    bool StopRequested() override {
        return BufferHost::StopRequested() || error_ != 0 || *interrupted_ != 0;
    }

  private:
    // 16 KB: a pipe's reader sees text within microseconds of a run's start, and a write call
    // per 16 KB costs nothing beside the steps that fill it.
    static constexpr std::size_t kBuffer = std::size_t{16} << 10;

    int fd_;
    const volatile std::sig_atomic_t* interrupted_;
    char buffer_[kBuffer];
    std::size_t used_ = 0;
    int error_ = 0;
    std::int64_t written_ = 0;
    char last_ = 0;
};

}  // namespace ciarlotto_gen
