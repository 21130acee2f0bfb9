// File names and the system's words for what went wrong with a file, the same on every
// system.
#pragma once

#include <string>
#include <string_view>

namespace norl {

// Characters that end the directory part of a path.
#if defined(_WIN32)
constexpr std::string_view DIR_SEPARATEURS = "/\\:";
#else
constexpr std::string_view DIR_SEPARATEURS = "/";
#endif

// Errors are the system's errno values, and two of the tool's own: a listing name that is no
// regular file (a directory, a FIFO, a device), and a symbolic link where norl follows none.
constexpr int ERREUR_PAS_FICHIER = -1;
constexpr int ERREUR_LIEN = -2;

// The system's words for nErreur, in the C locale ("No space left on device"), or the tool's
// own for its two: "n'est pas un fichier", "lien symbolique non suivi".
const char* SystemReason(int nErreur);

// True when something of that name is in the file system, readable or not.
bool FileExists(const std::string& szName);

}  // namespace norl
