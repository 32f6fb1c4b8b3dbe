/*
 * Runs a file read on a pool worker and keeps its outcome, text or refusal, in the returned task.
 */
#include "ui/common/text_load.h"

#include <new>
#include <utility>

namespace ciarlotto_ui {

std::unique_ptr<TextLoad> StartTextLoad(std::string path) {
    return std::make_unique<TextLoad>(
        [path = std::move(path)](const ciarlotto::CancelFlag& cancel) -> TextLoadResult {
            try {
                return ciarlotto::TryReadTextFile(path, &cancel);
            } catch (const std::bad_alloc&) {
                // Left uncaught, this would be rethrown by Take() in LoadFinished, which has no
                // handler.
                return ciarlotto::LoadRefusal{ciarlotto::LoadRefusal::Cause::OutOfMemory, 0};
            }
        });
}

}  // namespace ciarlotto_ui
