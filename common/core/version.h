#pragma once

#include <QString>

namespace velt {

struct VersionFichier {
    int majeur = 0;
    int mineur = 0;
    int version = 0;
    int construction = 0;
};

// "1.02.03.04"; a build whose major and minor numbers are both 0 is a beta and says so.
QString ChaineVersion(const VersionFichier& v);

// The version compiled into this program from the project version.
VersionFichier versionProgramme();
QString ChaineVersionProgramme();

}  // namespace velt
