#pragma once

// The main window's words, in Italian and lower case, for why a file could not be loaded or
// saved. The dialog speaks English and uses the engine's own words.

#include <string>

#include "engine/text/text_file.h"

namespace ciarlotto_ui {

/// Why a file could not be loaded, for 'Impossibile caricare "NAME": reason.'. O(1).
std::string LoadRefusalReason(const ciarlotto::LoadRefusal& refusal);

/// Why a file could not be written, from the system error `error` (an errno value). O(1).
std::string WriteErrorReason(int error);

}  // namespace ciarlotto_ui
