#pragma once

// What screen readers see of the main window beyond the stock controls: the window itself as a
// frame named by its title, the read-only count boxes as texts that cannot be edited (the stock
// interface of a line edit calls every one editable, read-only or not), and the depth box by its
// name, not its value.

namespace ciarlotto_ui {

/// Makes Qt give the main window, its count boxes and its depth box these interfaces.
/// Idempotent.
void InstallWindowAccessibility();

}  // namespace ciarlotto_ui
