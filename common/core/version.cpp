#include "version.h"

namespace velt {

QString ChaineVersion(const VersionFichier& v)
{
    const auto deuxChiffres = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QString texte;
    if (v.majeur > 0) {
        texte += QString::number(v.majeur) + u'.';
    }
    texte += deuxChiffres(v.mineur) + u'.' + deuxChiffres(v.version) + u'.' + deuxChiffres(v.construction);
    // The most significant word holds major and minor: both zero marks a beta build.
    if (v.majeur == 0 && v.mineur == 0) {
        texte.prepend(QStringLiteral("Béta : "));
    }
    return texte;
}

VersionFichier versionProgramme()
{
    return {VELT_VERSION_MAJOR, VELT_VERSION_MINOR, VELT_VERSION_PATCH, VELT_VERSION_TWEAK};
}

QString ChaineVersionProgramme() { return ChaineVersion(versionProgramme()); }

}  // namespace velt
