/*
 * Gathers output bytes and writes them when the buffer fills or Flush is called; the last, partly
 * filled buffer needs that explicit call.
 */
#include "tools/stream_host.h"

#include <unistd.h>

#include <cerrno>

namespace ciarlotto_gen {

StreamHost::StreamHost(int fd, const volatile std::sig_atomic_t* interrupted)
    : fd_(fd), interrupted_(interrupted) {}

void StreamHost::AppendOutput(unsigned char ch) {
    buffer_[used_++] = static_cast<char>(ch);
    if (used_ == kBuffer) Flush();
}

bool StreamHost::Flush() {
    std::size_t done = 0;
    // A short write resumes at `done`; after a failure, later calls write nothing.
    while (error_ == 0 && done < used_) {
        const ssize_t put = ::write(fd_, buffer_ + done, used_ - done);
        if (put < 0) {
            if (errno != EINTR) error_ = errno;
            continue;
        }
        done += static_cast<std::size_t>(put);
        written_ += put;
        last_ = buffer_[done - 1];
    }
    // Emptied even after a failure, so that AppendOutput has room.
    used_ = 0;
    return error_ == 0;
}

}  // namespace ciarlotto_gen
