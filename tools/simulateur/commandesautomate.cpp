/*
 * Turns one datagram into a list of writes, and replays such a list onto an image of registers and
 * texts. The parser keeps no state between calls: it takes the datagram either as one display text
 * or as a chain of commands, stops at the first command it cannot read, and still hands back the
 * writes found before it. The image then applies a list in order, so a later write to the same
 * number replaces the earlier one.
 */
#include "commandesautomate.h"

#include <cstring>

namespace velt::simulateur {

namespace {

// Reads a decimal number of at most 16 bits from `pos`; false when there is none
// or it is too large.
bool litNombre(const char* d, qsizetype fin, qsizetype& pos, std::uint32_t& valeur)
{
    // The limit is tested after each digit, so the largest value ever computed is 65535 * 10 + 9,
    // far below what 32 bits hold. On failure `pos` stays where reading stopped; callers keep
    // their own start position.
    const qsizetype debut = pos;
    valeur = 0;
    while (pos < fin && d[pos] >= '0' && d[pos] <= '9') {
        valeur = valeur * 10 + static_cast<std::uint32_t>(d[pos] - '0');
        if (valeur > 0xFFFF) {
            return false;
        }
        ++pos;
    }
    return pos > debut;
}

bool commencePar(const char* d, qsizetype pos, qsizetype fin, const char* prefixe)
{
    // The remaining length is compared first, so memcmp does not read past `fin` and the buffer
    // needs no terminating zero.
    const auto n = static_cast<qsizetype>(std::strlen(prefixe));
    return fin - pos >= n && std::memcmp(d + pos, prefixe, static_cast<std::size_t>(n)) == 0;
}

}  // namespace

ResultatAnalyse AnalyseDatagrammeServeur(const char* d, qsizetype taille)
{
    ResultatAnalyse r;
    // Nothing to read leaves the defaults: Incomplet, no byte consumed, no write.
    if (d == nullptr || taille <= 0) {
        return r;
    }
    if (commencePar(d, 0, taille, "!3m")) {
        qsizetype pos = 3;
        std::uint32_t numero = 0;
        if (!litNombre(d, taille, pos, numero) || pos >= taille || d[pos] != '=') {
            r.statut = Statut::Mauvais;
            return r;
        }
        Ecriture e;
        e.genre = Ecriture::Genre::Texte;
        e.numero = static_cast<int>(numero);
        // The text runs to the end of the datagram, ";" included: "!3m12=A;B" is text 12 with the
        // content "A;B". It may be empty.
        e.texte = QByteArray(d + pos + 1, taille - pos - 1);
        r.ecritures.push_back(std::move(e));
        r.statut = Statut::Complet;
        r.consomme = taille;
        return r;
    }

    qsizetype pos = 0;
    while (true) {
        const qsizetype debut = pos;
        Ecriture e;
        // The genre stays at its default, Mot.
        if (commencePar(d, pos, taille, "MMW")) {
            pos += 3;
        } else if (commencePar(d, pos, taille, "MR")) {
            e.genre = Ecriture::Genre::Registre;
            pos += 2;
        } else if (commencePar(d, pos, taille, "KEW")) {
            e.genre = Ecriture::Genre::MotTerminal;
            pos += 3;
        } else {
            r.statut = Statut::Mauvais;
            r.consomme = debut;
            return r;
        }
        std::uint32_t numero = 0;
        std::uint32_t valeur = 0;
        // The order of the tests matters: `++pos` steps over the "=" only once it has been seen
        // there. In "MMW10=5;MR3=x" the second command fails, so `consomme` is 8, its start, and
        // the write of 5 to word 10 is kept.
        if (!litNombre(d, taille, pos, numero) || pos >= taille || d[pos] != '=' ||
            !litNombre(d, taille, ++pos, valeur) || (pos < taille && d[pos] != ';')) {
            r.statut = Statut::Mauvais;
            r.consomme = debut;
            return r;
        }
        e.numero = static_cast<int>(numero);
        e.valeur = static_cast<std::uint16_t>(valeur);
        r.ecritures.push_back(std::move(e));
        if (pos == taille) {
            r.statut = Statut::Complet;
            r.consomme = taille;
            return r;
        }
        // Another command must follow: after "MMW1=2;" no prefix matches, and the result is
        // Mauvais with 7 bytes consumed and one write.
        ++pos;  // the ";"
    }
}

void ImageAutomate::applique(const std::vector<Ecriture>& ecritures)
{
    for (const Ecriture& e : ecritures) {
        switch (e.genre) {
            case Ecriture::Genre::Mot:
                m_mots[e.numero] = e.valeur;
                break;
            case Ecriture::Genre::Registre:
                m_registres[e.numero] = e.valeur;
                break;
            case Ecriture::Genre::MotTerminal:
                m_motsTerminal[e.numero] = e.valeur;
                break;
            case Ecriture::Genre::Texte:
                m_textes[e.numero] = e.texte;
                break;
        }
    }
}

}  // namespace velt::simulateur
