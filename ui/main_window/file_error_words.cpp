/*
 * Turns the reason a file could not be read or written into a short Italian phrase. Loading starts
 * from a refusal's cause and looks at the errno value only for a system error; writing starts from
 * the errno value directly. Both try the shared words first, then their own, then fall back to the
 * bare number. The phrases carry no capital or full stop because the window sets them inside a
 * sentence that ends with one.
 */
#include "ui/main_window/file_error_words.h"

#include <cerrno>

namespace ciarlotto_ui {

namespace {

// The words that reading and writing share; empty for the others.
std::string SharedReason(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "permesso negato";
        case ENOTDIR:
            return "una parte del percorso non è una cartella";
        case ELOOP:
            return "troppi collegamenti simbolici nel percorso";
        case ENAMETOOLONG:
            return "il nome è troppo lungo";
        default:
            // Empty means "not shared": both callers test for it before trying their own words.
            return std::string();
    }
}

// Any other error by its number, with the system's own English words where there are some.
std::string OtherReason(int error) {
    std::string reason = "errore di sistema " + std::to_string(error);
    // Without system words the number stands alone, with no empty brackets after it.
    if (const std::string words = ciarlotto::SystemErrorText(error); !words.empty()) {
        reason += " (" + words + ")";
    }
    return reason;
}

std::string ReadErrorReason(int error) {
    // A code listed both here and below would get the shared words, so one needing its own wording
    // must leave the shared list.
    if (std::string shared = SharedReason(error); !shared.empty()) return shared;
    switch (error) {
        case ENOENT:
            return "file o cartella inesistente";
        case EIO:
            return "errore di lettura (errore di ingresso/uscita)";
        default:
            return OtherReason(error);
    }
}

}  // namespace

std::string LoadRefusalReason(const ciarlotto::LoadRefusal& refusal) {
    using Cause = ciarlotto::LoadRefusal::Cause;
    // With no default, a compiler that checks enum switches can point out a cause added without
    // words.
    switch (refusal.What) {
        case Cause::SystemError:
            return ReadErrorReason(refusal.Error);
        case Cause::NameTooLong:
            return "il nome è troppo lungo";
        case Cause::PathTooLong:
            return "il percorso è troppo lungo";
        case Cause::Folder:
            return "è una cartella, non un file";
        case Cause::Fifo:
            return "non è un file regolare ma una FIFO";
        case Cause::Socket:
            return "non è un file regolare ma un socket";
        case Cause::CharacterDevice:
            return "non è un file regolare ma un dispositivo a caratteri";
        case Cause::BlockDevice:
            return "non è un file regolare ma un dispositivo a blocchi";
        case Cause::UnknownKind:
            return "non è un file regolare ma di un tipo sconosciuto";
        case Cause::TooLarge:
            // The figure comes from the engine's limit, so the message follows a change to it.
            return "è più grande di " + std::to_string(ciarlotto::kMaxTextLength) + " byte";
        case Cause::OutOfMemory:
            return "la memoria non basta per contenerlo";
        case Cause::Cancelled:
            return "il caricamento è stato annullato";
    }
    return "motivo sconosciuto";
}

std::string WriteErrorReason(int error) {
    if (std::string shared = SharedReason(error); !shared.empty()) return shared;
    switch (error) {
        // Only the folder is named here, while reading blames file or folder.
        case ENOENT:
            return "la cartella non esiste";
        case EISDIR:
            return "è una cartella";
        case EROFS:
            return "il disco è di sola lettura";
        case ENOSPC:
            return "il disco è pieno";
        case EDQUOT:
            return "lo spazio concesso sul disco è esaurito";
        case EFBIG:
            return "il file supera la dimensione consentita";
        case EIO:
            return "errore di scrittura (errore di ingresso/uscita)";
        default:
            return OtherReason(error);
    }
}

}  // namespace ciarlotto_ui
