/*
 * Parses a registry-export file into a flat list of values. The bytes are decoded to text first,
 * then read line by line; a section header sets the current root and key, which are copied into
 * each value that follows until the next header. Lines that are not understood are passed over
 * without an error.
 */
#include "regfile.h"

#include "win1252.h"

#include <QStringDecoder>

#include <array>
#include <utility>

namespace velt {

namespace {

QString decode(const QByteArray& contenu)
{
    if (contenu.startsWith("\xFF\xFE") || contenu.startsWith("\xFE\xFF")) {
        QStringDecoder d(contenu.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return d(contenu.mid(2));
    }
    if (contenu.startsWith("\xEF\xBB\xBF")) {
        return QString::fromUtf8(contenu.mid(3));
    }
    // Without a byte-order mark the bytes are taken as Windows-1252, so UTF-8 text needs its mark
    // to be read correctly.
    return depuisWin1252(contenu);
}

// Relies on the closing quote being the last character, since it removes that character without
// looking at it.
QString sansGuillemets(QString texte)
{
    if (texte.startsWith(u'"')) {
        texte = texte.mid(1);
        texte.chop(1);
    }
    return texte;
}

void selectionneCle(QStringView entete, ValeurReg& courant)
{
    static const std::array<std::pair<const char16_t*, RacineRegistre>, 7> racines = {{
        {u"HKEY_CLASSES_ROOT", RacineRegistre::ClassesRoot},
        {u"HKEY_CURRENT_USER", RacineRegistre::CurrentUser},
        {u"HKEY_LOCAL_MACHINE", RacineRegistre::LocalMachine},
        {u"HKEY_USERS", RacineRegistre::Users},
        {u"HKEY_PERFORMANCE_DATA", RacineRegistre::PerformanceData},
        {u"HKEY_CURRENT_CONFIG", RacineRegistre::CurrentConfig},
        {u"HKEY_DYN_DATA", RacineRegistre::DynData},
    }};
    // Defaults for a header that names no known root: the whole text becomes a key under
    // CurrentUser. Otherwise "HKEY_LOCAL_MACHINE\Software" gives LocalMachine and "Software".
    courant.racine = RacineRegistre::CurrentUser;
    courant.cle = entete.toString();
    for (const auto& [nom, racine] : racines) {
        const QStringView prefixe(nom);
        if (entete.startsWith(prefixe)) {
            courant.racine = racine;
            QStringView reste = entete.mid(prefixe.size());
            while (reste.startsWith(u'\\')) {
                reste = reste.mid(1);
            }
            courant.cle = reste.toString();
            return;
        }
    }
}

}  // namespace

std::int32_t LitDwordReg(QStringView chiffres)
{
    // Unsigned, so that more than eight digits wrap without undefined behaviour and the last eight
    // remain. "0000001f" gives 31 and "ffffffff" gives -1 after the final cast.
    std::uint32_t valeur = 0;
    for (const QChar c : chiffres) {
        const char16_t u = c.unicode();
        int chiffre = 0;
        if (u >= u'0' && u <= u'9') {
            chiffre = u - u'0';
        } else if (u >= u'a' && u <= u'f') {
            chiffre = u - u'a' + 10;
        } else if (u >= u'A' && u <= u'F') {
            chiffre = u - u'A' + 10;
        }
        valeur = valeur * 16 + static_cast<std::uint32_t>(chiffre);
    }
    return static_cast<std::int32_t>(valeur);
}

std::vector<ValeurReg> LitFichierReg(const QByteArray& contenu)
{
    std::vector<ValeurReg> valeurs;
    ValeurReg courant;
    bool dansSection = false;
    const QString texte = decode(contenu);
    for (QStringView ligne : QStringView(texte).split(u'\n')) {
        // Trimming also removes the carriage return left by Windows line ends, without which the
        // closing bracket test would fail.
        ligne = ligne.trimmed();
        if (ligne.isEmpty() || ligne.startsWith(u';')) {
            continue;
        }
        if (ligne.startsWith(u'[') && ligne.endsWith(u']')) {
            selectionneCle(ligne.mid(1, ligne.size() - 2), courant);
            dansSection = true;
            continue;
        }
        const auto egal = ligne.indexOf(u'=');
        // Drops the format line above the first section, and continuation lines of hex data, which
        // have no equals sign.
        if (!dansSection || egal < 0) {
            continue;
        }
        ValeurReg v = courant;
        v.nom = sansGuillemets(ligne.left(egal).trimmed().toString());
        const QString brut = ligne.mid(egal + 1).trimmed().toString();
        if (brut.startsWith(QStringLiteral("hex:"))) {
            continue;
        }
        if (brut.startsWith(QStringLiteral("dword:"))) {
            v.valeur = LitDwordReg(QStringView(brut).mid(6));
        } else {
            v.valeur = sansGuillemets(brut);
        }
        valeurs.push_back(std::move(v));
    }
    return valeurs;
}

}  // namespace velt
