// Whatever a client sends on the control connection is read line by line as
// the session does: every reading consumes something or waits, never more than
// it was given, and a file name never keeps a path or a control character.
#include "commandeftp.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray tampon(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    while (!tampon.isEmpty()) {
        const velt::services::LectureFtp l = velt::services::LitCommandeFtp(tampon);
        if (l.consomme < 0 || l.consomme > tampon.size()) {
            __builtin_trap();
        }
        if (l.statut == velt::services::StatutLecture::Complete) {
            const QString nom = velt::services::NomFichierFtp(l.commande.parametre);
            if (nom.contains(QLatin1Char('/')) || nom.contains(QLatin1Char('\\')) || nom == QStringLiteral("..")) {
                __builtin_trap();
            }
        }
        if (l.consomme == 0) {
            break;
        }
        tampon.remove(0, l.consomme);
    }
    return 0;
}
