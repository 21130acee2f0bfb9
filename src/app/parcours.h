// The walk of a collection's folder, and the names of what lies below it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/journaux.h"
#include "console/console.h"
#include "system/dossier.h"

namespace norl {

// True when szNom, a name in a folder, is that of a tape's first listing: B.1, B of 1 to 8
// bytes without a dot.
bool IsTapeName(std::string_view szNom);

// A path below the folder szDossier as the user named it: norl PATH/B would be given the same.
std::string JoinPath(std::string_view szDossier, std::string_view szRelatif);

// The folder szRelatif below the collection's folder szDossier, as messages show it.
std::string ShownPath(std::string_view szDossier, const std::string& szRelatif);

// Every tape below racine, the folder szDossier, as paths relative to it with '/' between
// parts, in the order of their bytes. Each folder is opened from racine a part at a time,
// links never followed, and held only while its entries are read. A folder that cannot be
// read is said, and the walk goes on; *pEchec tells. The journal a run over a sub-folder left
// there is read into *pJournaux as the walk meets it.
std::vector<std::string> FindTapes(const ConsoleStruct& con, std::string_view szDossier,
                                   const DossierStruct& racine, JournauxStruct* pJournaux,
                                   bool* pEchec);

}  // namespace norl
