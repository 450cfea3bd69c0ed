/*
 * Builds the texts written to controllers and cuts them into datagrams. The command builders go
 * through one formatter, which produces "prefix register=value"; AjouteCommande() joins such texts
 * with ";" in a controller's pending buffer and PrendTrame() takes the next datagram off its
 * front. Display texts follow a separate path: they are reduced to the characters kept for the
 * controller's kind, then encoded as a frame of their own. The functions keep no state, so the
 * caller owns the buffer and any locking around it.
 */
#include "commandes.h"

#include "core/win1252.h"

#include <cmath>

namespace velt::plc {

namespace {

// Both numbers wrap to 16 bits before printing: register 12 with value -1 gives "MMW12=65535".
QByteArray commande(const char* prefixe, int registre, int valeur)
{
    return QByteArray(prefixe) + QByteArray::number(static_cast<std::uint16_t>(registre)) + '=' +
           QByteArray::number(static_cast<std::uint16_t>(valeur));
}

bool presqueEntier(double v)
{
    const double fraction = v - std::floor(v);
    return fraction <= 0.00001 || fraction >= 0.99999;
}

}  // namespace

QByteArray CommandeMot(int mot, int valeur) { return commande("MMW", mot, valeur); }

// The two halves are ordinary commands: 70000 written at word 100 gives "MMW101=1;MMW100=4464",
// since 70000 = 1 * 65536 + 4464. AjouteCommande() keeps or drops the pair as one text, but
// PrendTrame() may cut at the ";" between them.
QByteArray CommandeDoubleMot(int mot, std::uint32_t valeur)
{
    return commande("MMW", mot + 1, static_cast<int>(valeur >> 16)) + ';' +
           commande("MMW", mot, static_cast<int>(valeur & 0xFFFF));
}

// `b` must stay within 0..255, or it spills into the byte of `a`: 1 and 2 give 258.
QByteArray CommandePaireOctets(int mot, int a, int b) { return commande("MMW", mot, a * 256 + b); }

std::uint16_t ValeurNbPersonne(double p)
{
    int numerateur = 0;
    int denominateur = 0;
    // Written as a negation so that NaN also ends here, as well as zero and negative counts.
    if (!(p > 0)) {
        return 0;
    }
    if (presqueEntier(p)) {
        numerateur = static_cast<int>(p);
        denominateur = 1;
    } else {
        // The smallest denominator that makes the product whole wins: 2.5 stops at i = 2 with 5/2,
        // sent as 2 * 256 + 5 = 517. If none up to 99 fits, both parts stay 0 and so does the
        // word.
        for (int i = 2; i <= 99; ++i) {
            if (presqueEntier(p * i)) {
                numerateur = static_cast<int>(p * i);
                denominateur = i;
                break;
            }
        }
    }
    return static_cast<std::uint16_t>(((denominateur & 0xFF) << 8) | (numerateur & 0xFF));
}

QByteArray CommandeNbPersonne(int mot, double personnes) { return commande("MMW", mot, ValeurNbPersonne(personnes)); }

QByteArray CommandeRegistre(int registre, int valeur) { return commande("MR", registre, valeur); }

QByteArray CommandeMotTerminal(int mot, int valeur) { return commande("KEW", mot, valeur); }

QByteArray CommandeDoubleMotTerminal(int mot, std::uint32_t valeur)
{
    return commande("KEW", mot + 1, static_cast<int>(valeur >> 16)) + ';' +
           commande("KEW", mot, static_cast<int>(valeur & 0xFFFF));
}

void AjouteCommande(QByteArray& enAttente, const QByteArray& c)
{
    // A command cut short would write a wrong register or value: one that does
    // not fit whole within the limit is dropped instead.
    const qsizetype taille = enAttente.size() + (enAttente.isEmpty() ? 0 : 1) + c.size();
    if (taille > kTailleMaxEnAttente) {
        return;
    }
    if (!enAttente.isEmpty()) {
        enAttente += ';';
    }
    enAttente += c;
}

Decoupe PrendTrame(QByteArray& enAttente)
{
    Decoupe d;
    if (enAttente.size() <= kTailleMaxCommande) {
        d.trame = enAttente;
        enAttente.clear();
        return d;
    }
    // The search covers indexes 0 to 249, so a frame cut here holds at most 249 characters.
    const auto separateur = enAttente.left(kTailleMaxCommande).lastIndexOf(';');
    if (separateur < 0) {
        d.trame = enAttente;
        d.envoyer = false;
        enAttente.clear();
        return d;
    }
    d.trame = enAttente.left(separateur);
    enAttente.remove(0, separateur + 1);
    return d;
}

QString PrepareTexteAfficheur(const QString& texte, bool pupitre)
{
    if (pupitre) {
        // In command texts ";" separates two commands, so it cannot stay in the text.
        return QString(texte).replace(u';', u' ');
    }
    QString resultat = texte.left(20).toUpper();
    for (QChar& c : resultat) {
        // Comparing the lower-case form lets one case serve both forms of an accented letter.
        // "Arrêt n°2" becomes "ARRET N 2": the sign without an equivalent turns into a space, so
        // positions are kept.
        const char16_t u = c.toLower().unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
            continue;
        }
        switch (u) {
            case u'à':
            case u'â':
            case u'ä':
                c = u'A';
                break;
            case u'ç':
                c = u'C';
                break;
            case u'è':
            case u'é':
            case u'ê':
            case u'ë':
                c = u'E';
                break;
            case u'î':
            case u'ï':
                c = u'I';
                break;
            case u'ô':
            case u'ö':
                c = u'O';
                break;
            case u'ù':
            case u'û':
            case u'ü':
                c = u'U';
                break;
            case u'ÿ':
                c = u'Y';
                break;
            default:
                c = u' ';
                break;
        }
    }
    return resultat;
}

QString MiseEnPageAfficheur(const QString& texte, bool pupitre)
{
    if (pupitre) {
        return texte;
    }
    if (texte.size() >= 19) {
        return texte.left(20);
    }
    // Only the left side is padded: 10 characters get 5 spaces in front and the result is 15 long.
    return QString((20 - texte.size()) / 2, u' ') + texte;
}

QByteArray TrameAffichage(int numero, const QString& texte, bool pupitre)
{
    return "!3m" + QByteArray::number(static_cast<std::uint16_t>(numero)) + '=' +
           versWin1252(PrepareTexteAfficheur(texte, pupitre));
}

QByteArray TramesAdresse(const QHostAddress& adresse, quint16 port, bool envoiInit)
{
    const quint32 ip = adresse.toIPv4Address();
    QByteArray t;
    for (int i = 0; i < 4; ++i) {
        // i = 0 takes the top byte of the address into MR2 and i = 3 the lowest into MR5.
        // AjouteCommande() supplies the separators.
        AjouteCommande(t, CommandeRegistre(2 + i, static_cast<int>((ip >> (24 - 8 * i)) & 0xFF)));
    }
    AjouteCommande(t, CommandeRegistre(6, port));
    if (envoiInit) {
        AjouteCommande(t, CommandeRegistre(7, 1));
    }
    return t;
}

QByteArray Acquittement(int base, int msg, int scenario)
{
    return CommandeMot(base + 497, msg) + ';' + CommandeMot(base + 498, scenario);
}

}  // namespace velt::plc
