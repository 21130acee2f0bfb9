// The tapes of a collection, audited by a pool of threads: each as `norl PATH/B` would audit
// it, its messages and its line written in the order of the tapes' names.
#pragma once

#include <string>
#include <vector>

#include "app/journaux.h"
#include "catalogue/catalogue.h"
#include "reports/reports.h"
#include "system/dossier.h"

namespace norl {

// What the command line of a collection asks for.
struct OptionsLotStruct {
  std::string szDossier;
  bool bRemplacer = false;
  bool bMettreAJour = false;
  bool bSimulation = false;  // --dry-run: what the run would do, with nothing written
  bool bHtml = false;
  bool bJson = false;
  int nTravaux = 0;  // 0: as many as the processors
};

// True when the tape needs work: seats to look at again, or reports older than its listings.
bool NeedsWork(const BandeResumeStruct& b);

// Audits every tape of bandes below racine (the folder opt.szDossier), opt.nTravaux at once,
// and writes each one's messages and line in order, with a progress line on a terminal.
// Returns each tape's row; *pEchec is set when a record could not be appended to the
// journal, and *pHaches counts the tapes whose listings were read to decide.
std::vector<BandeResumeStruct> AuditTapes(const RunOptionsStruct& modele,
                                          const OptionsLotStruct& opt, const DossierStruct& racine,
                                          JournauxStruct* pJournaux,
                                          const std::vector<std::string>& bandes, bool* pEchec,
                                          long* pHaches);

}  // namespace norl
