/*
 * Produces and checks the stored forms of the terminal password. Verifie() chooses by prefix:
 * "P1$" means a salted digest, anything else the letter-shifted form. Both upper-case the text
 * first, so case does not matter. Refus() separately applies the rules for a new password.
 */
#include "motdepasse.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace velt::serveur {

namespace {

// The count is not written in the stored text, so changing it, or the 32 byte length in derive(),
// would make existing digests fail.
constexpr int kIterations = 20000;
const QString kPrefixeEmpreinte = QStringLiteral("P1$");

// The key repeats along the text: with "BAC", position 4 uses "A" and shifts by 0, position 5 uses
// "C" and shifts by 2. An empty key shifts nothing.
int decalage(const QString& cle, qsizetype position)
{
    const QString k = cle.toUpper();
    if (k.isEmpty()) {
        return 0;
    }
    return k.at(position % k.size()).toLatin1() - 'A';
}

// The character as one byte, as the terminals type it (Windows-1252 / Latin-1).
int octet(QChar c) { return static_cast<unsigned char>(c.toLatin1()); }

QByteArray derive(const QString& clair, const QByteArray& sel)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, clair.toUpper().toUtf8(), sel, kIterations,
                                              32);
}

}  // namespace

QString MotDePasse::Brouille(const QString& clair, const QString& cle)
{
    const QString texte = clair.toUpper();
    QString r;
    r.reserve(texte.size());
    for (qsizetype j = 0; j < texte.size(); ++j) {
        const int c = static_cast<unsigned char>(octet(texte.at(j)) - 'A');
        // With a shift of 1, "A" gives (0 - 1 + 26) % 26 = 25, so "Z". The digit "1" wraps to 240
        // and gives 265 % 26 = 5, so "F". The outer step brings a negative remainder back into
        // 0..25.
        r.append(QChar('A' + ((c - decalage(cle, j) + 26) % 26 + 26) % 26));
    }
    return r;
}

QString MotDePasse::Empreinte(const QString& clair)
{
    QByteArray sel(16, '\0');
    // A new salt each time makes two digests of one password differ, so they can only be compared
    // through Verifie().
    for (char& o : sel) {
        o = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    // The result is 100 characters long: 3 for the prefix, 32 for the salt, 1 separator and 64 for
    // the digest.
    return kPrefixeEmpreinte + QString::fromLatin1(sel.toHex()) + u'$' +
           QString::fromLatin1(derive(clair, sel).toHex());
}

bool MotDePasse::EstEmpreinte(const QString& stocke) { return stocke.startsWith(kPrefixeEmpreinte); }

bool MotDePasse::Verifie(const QString& stocke, const QString& offert, const QString& cle)
{
    if (stocke.startsWith(kPrefixeEmpreinte)) {
        const QStringList parts = stocke.mid(kPrefixeEmpreinte.size()).split(u'$');
        // A malformed digest is refused here and never tried as the shifted form.
        if (parts.size() != 2) {
            return false;
        }
        const QByteArray attendu = QByteArray::fromHex(parts[1].toLatin1());
        const QByteArray obtenu = derive(offert, QByteArray::fromHex(parts[0].toLatin1()));
        // Compared in full whatever differs first.
        int difference = attendu.size() ^ obtenu.size();
        for (qsizetype i = 0; i < std::min(attendu.size(), obtenu.size()); ++i) {
            difference |= attendu[i] ^ obtenu[i];
        }
        return difference == 0 && !attendu.isEmpty();
    }
    // The offered text is shifted the same way and compared with what is
    // stored: shifting the stored letters back can never give a digit, so a
    // password with digits would otherwise never be accepted.
    return !stocke.isEmpty() && Brouille(offert, cle) == stocke;
}

QString MotDePasse::Refus(const QString& nouveau, const QString& confirmation)
{
    if (nouveau != confirmation) {
        return QStringLiteral("[pasc01]Le mot de passe n'a pas été confirmé correctement.");
    }
    // Both texts are equal by now, so checking one is enough. Exactly 20 characters still pass.
    if (nouveau.size() > kLongueurMax) {
        return QStringLiteral("[pasc02]Le mot de passe ne peut pas dépasser 20 caractères");
    }
    for (QChar c : nouveau) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) {
            return QStringLiteral(
                "[pasc03]Le mot de passe comporte des caractères incorrects\r\nCaractères permis : a..z, A..Z, 0..9");
        }
    }
    return {};
}

}  // namespace velt::serveur
