/*
 * Cuts a received byte stream into messages and frames those to send. Tampon gathers bytes in
 * pieces of whatever size; suivant() runs AnalyseMessage at the read position, which checks the
 * length and has DecoupeCorps split the body. Callers repeat suivant() while it returns Complet.
 */
#include "messages.h"

namespace velt::liaison {

Message DecoupeCorps(const QByteArray& corps)
{
    Message m;
    qsizetype fin = 0;
    // Stops at the first separator; later ones belong to the payload.
    while (fin < corps.size() && corps[fin] != ' ' && corps[fin] != '=') {
        ++fin;
    }
    m.nom = corps.left(fin);
    if (fin < corps.size()) {
        m.charge = corps.mid(fin + 1);
    }
    return m;
}

ResultatAnalyse AnalyseMessage(const char* donnees, qsizetype taille, int tailleMax)
{
    ResultatAnalyse r;
    if (taille < 2) {
        return r;
    }
    // Without the unsigned casts, a byte above 0x7F could become negative and spoil the length.
    const int longueur = static_cast<unsigned char>(donnees[0]) | (static_cast<unsigned char>(donnees[1]) << 8);
    if (longueur == 0 || longueur > tailleMax) {
        r.statut = Statut::Mauvais;
        return r;
    }
    // Incomplet consumes nothing, so the same bytes are analysed again once more have arrived.
    if (taille < 2 + longueur) {
        return r;
    }
    r.message = DecoupeCorps(QByteArray(donnees + 2, longueur));
    if (r.message.nom.isEmpty()) {
        r.statut = Statut::Mauvais;
        return r;
    }
    r.statut = Statut::Complet;
    r.consomme = 2 + longueur;
    return r;
}

QByteArray Encadre(const QByteArray& corps)
{
    const auto longueur = static_cast<quint16>(std::min<qsizetype>(corps.size(), kTailleMaxCorps));
    QByteArray m;
    m.reserve(longueur + 2);
    m.append(static_cast<char>(longueur & 0xFF));
    m.append(static_cast<char>(longueur >> 8));
    m.append(corps.left(longueur));
    return m;
}

QByteArray MessageTexte(const QByteArray& nom, const QByteArray& valeur)
{
    return Encadre(valeur.isEmpty() ? nom : nom + '=' + valeur);
}

QByteArray MessageEnregistrement(const QByteArray& nom, const QByteArray& octets)
{
    return Encadre(nom + '=' + octets);
}

Statut Tampon::suivant(Message& message)
{
    // Mauvais leaves m_debut in place, so later calls give the same answer.
    const ResultatAnalyse r = AnalyseMessage(m_octets.constData() + m_debut, m_octets.size() - m_debut, m_tailleMax);
    if (r.statut == Statut::Complet) {
        message = r.message;
        m_debut += r.consomme;
        // Compact once the consumed part is large: no copy per message.
        if (m_debut > 4096 && m_debut * 2 > m_octets.size()) {
            m_octets.remove(0, m_debut);
            m_debut = 0;
        }
    } else if (r.statut == Statut::Incomplet && m_debut > 0 && m_debut == m_octets.size()) {
        // Everything was handed on, so reading restarts at zero without moving bytes.
        m_octets.clear();
        m_debut = 0;
    }
    return r.statut;
}

}  // namespace velt::liaison
