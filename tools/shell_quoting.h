#pragma once

// Texts from the command line and the file system as messages show them: a message is one line
// on standard error, so a newline, an escape or any other control character in a depth, a count
// or a path must not reach the terminal as it is.

#include <string>
#include <string_view>

namespace ciarlotto_gen {

enum class Quoting {
    Always,       // between single quotes even when plain: 'abc' (values, options)
    WhereNeeded,  // as it stands when plain: abc (paths)
};

/// `text` as a shell would write it: a plain text (valid UTF-8, no control character) as it
/// stands or between single quotes, as `how` says (an empty one always between them), a single
/// quote in it as '\''; any other text as $'...', with \n, \t and the like for the usual controls
/// and \NNN in octal for every other control byte (C0, DEL, C1) and every byte that is not part of
/// valid UTF-8, as bash's printf %q and GNU ls write it. The result holds no control character.
/// O(text length).
std::string ShellQuoted(std::string_view text, Quoting how);

}  // namespace ciarlotto_gen
