/*
 * Cuts one command at a time from the received bytes and reduces a transfer's parameter to a bare
 * file name. The caller drops `consomme` bytes after each reading and calls again with the rest.
 */
#include "commandeftp.h"

namespace velt::services {

LectureFtp LitCommandeFtp(QByteArrayView octets)
{
    LectureFtp r;
    const qsizetype fin = octets.indexOf('\n');
    if (fin < 0) {
        if (octets.size() > kLigneFtpMax) {
            r.statut = StatutLecture::Mauvaise;  // nothing consumed: the session ends
        }
        return r;
    }
    // Set before the checks, so a line refused below is still consumed.
    r.consomme = fin + 1;
    QByteArrayView ligne = octets.first(fin);
    if (!ligne.isEmpty() && ligne.back() == '\r') {
        ligne = ligne.first(ligne.size() - 1);
    }
    // Refused until the last check has passed; the early returns rely on this.
    r.statut = StatutLecture::Mauvaise;
    if (ligne.size() > kLigneFtpMax) {
        return r;
    }
    for (const char c : ligne) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return r;
        }
    }
    qsizetype i = 0;
    // Counting up to five letters tells a word that is too long from a four-letter verb: "ABORT"
    // stops at 5 and is refused.
    while (i < ligne.size() && i < 5 && std::isalpha(static_cast<unsigned char>(ligne[i])) != 0) {
        ++i;
    }
    // "USER bob" stops at 4 on a space and gives "bob"; "QUIT" ends there, with an empty
    // parameter.
    if (i < 3 || i > 4 || (i < ligne.size() && ligne[i] != ' ')) {
        return r;
    }
    r.commande.verbe = ligne.first(i).toByteArray().toUpper();
    qsizetype debut = i;
    while (debut < ligne.size() && ligne[debut] == ' ') {
        ++debut;
    }
    r.commande.parametre = QString::fromUtf8(ligne.sliced(debut));
    r.statut = StatutLecture::Complete;
    return r;
}

QString NomFichierFtp(const QString& parametre)
{
    QString nom = parametre;
    // The later of both separators counts, so "a/b\c" gives "c".
    const qsizetype barre = std::max(nom.lastIndexOf(QLatin1Char('/')), nom.lastIndexOf(QLatin1Char('\\')));
    if (barre >= 0) {
        nom = nom.mid(barre + 1);
    }
    // "C:x" names a drive's current folder on the clients' systems.
    if (nom.size() >= 2 && nom[1] == QLatin1Char(':')) {
        nom = nom.mid(2);
    }
    // A leading ":" names a resource inside the program, not a file of the folder.
    if (nom.isEmpty() || nom == QStringLiteral(".") || nom == QStringLiteral("..") ||
        nom.startsWith(QLatin1Char(':'))) {
        return {};
    }
    for (const QChar c : nom) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return {};
        }
    }
    return nom;
}

}  // namespace velt::services
