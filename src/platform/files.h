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

// Errors are the system's errno values; a listing name that is no regular file (a directory,
// a FIFO, a device) has one of its own.
constexpr int ERREUR_PAS_FICHIER = -1;

// The system's words for nErreur, in the C locale ("No space left on device"); nullptr for
// ERREUR_PAS_FICHIER, which the caller words itself.
const char* SystemReason(int nErreur);

// True when something of that name is in the file system, readable or not.
bool FileExists(const std::string& szName);

}  // namespace norl
