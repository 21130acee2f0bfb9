// The licence a distributor reads: the Debian package's copyright file must grant what
// LICENSE grants, word for word, or the package would ship under other terms than the source.
#include <gtest/gtest.h>

#include <string>

#include "support/support.h"

namespace norl::test {
namespace {

// The copyright file's licence text, as Debian writes it: each line after `License: Expat`
// indented by one space, an empty line written " .".
std::string LicenceOfCopyright(const std::string& szCopyright) {
  const std::string szTete = "\nLicense: Expat\n";
  const std::size_t nTete = szCopyright.find(szTete);
  if (nTete == std::string::npos) return "no License: Expat";
  std::string sz;
  std::size_t nDebut = nTete + szTete.size();
  for (std::size_t nFin; nDebut < szCopyright.size() && szCopyright[nDebut] == ' ' &&
                         (nFin = szCopyright.find('\n', nDebut)) != std::string::npos;
       nDebut = nFin + 1) {
    const std::string szLigne = szCopyright.substr(nDebut + 1, nFin - nDebut - 1);
    sz += (szLigne == "." ? "" : szLigne) + "\n";
  }
  return sz;
}

TEST(Licence, DebianCopyrightHoldsTheTextOfLicense) {
  const std::string szLicence = ReadBytes(NORL_SOURCE_DIR "/LICENSE");
  const std::string szCopyright = ReadBytes(NORL_SOURCE_DIR "/cmake/deb/copyright");
  const std::string szTete = "MIT License\n\nCopyright (C) 2026 les auteurs de norl\n\n";
  ASSERT_TRUE(szLicence.starts_with(szTete)) << szLicence;
  EXPECT_EQ(szLicence.substr(szTete.size()), LicenceOfCopyright(szCopyright));
  EXPECT_NE(std::string::npos, szCopyright.find("\nCopyright: 2026 les auteurs de norl\n"));
}

}  // namespace
}  // namespace norl::test
