#include "ui/common/text_load.h"

#include <exception>
#include <utility>

#include "engine/text/text_file.h"

namespace ciarlotto_ui {

std::unique_ptr<TextLoad> StartTextLoad(std::string path) {
    return std::make_unique<TextLoad>(
        [path = std::move(path)](const ciarlotto::CancelFlag& cancel) -> TextLoadResult {
            try {
                return ciarlotto::ReadTextFile(path, &cancel);
            } catch (const std::exception& error) {
                return std::string("Cannot load the file: ") + error.what() + ".";
            }
        });
}

}  // namespace ciarlotto_ui
