#include "ui/dialog/background_load.h"

#include <atomic>
#include <stop_token>
#include <thread>

#include "engine/text/text_file.h"

namespace ciarlotto_ui {

struct BackgroundLoad::Shared {
    std::stop_source stop;
    std::atomic<bool> done{false};
    Result result;  // written by the reading thread before `done`, read by the window after it
};

BackgroundLoad::BackgroundLoad(const QByteArray& path) : shared_(std::make_shared<Shared>()) {
    const auto read = [](std::shared_ptr<Shared> shared, std::string path) {
        try {
            shared->result = ciarlotto::ReadTextFile(path, shared->stop.get_token());
        } catch (const std::exception& error) {
            shared->result = std::string("Cannot load the file: ") + error.what() + ".";
        }
        shared->done.store(true, std::memory_order_release);
    };
    try {
        std::thread(read, shared_, path.toStdString()).detach();
    } catch (const std::system_error&) {
        // No thread to be had: read here, as the window did before it had threads.
        read(shared_, path.toStdString());
    }
}

BackgroundLoad::~BackgroundLoad() {
    shared_->stop.request_stop();
}

bool BackgroundLoad::Done() const {
    return shared_->done.load(std::memory_order_acquire);
}

BackgroundLoad::Result BackgroundLoad::Take() {
    return std::move(shared_->result);
}

}  // namespace ciarlotto_ui
