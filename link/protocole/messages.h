#pragma once

#include <QByteArray>

namespace velt::liaison {

// Length-prefixed messages of the terminal link: two bytes of length (little
// endian), then the body: the command name, a separator (" " or "=") and the payload.
struct Message {
    QByteArray nom;
    QByteArray charge;
};

enum class Statut { Complet, Incomplet, Mauvais };

struct ResultatAnalyse {
    Statut statut = Statut::Incomplet;
    qsizetype consomme = 0;  // bytes of the whole message when complete
    Message message;
};

constexpr int kTailleMaxCorps = 65535;

// One message from the start of `donnees`. A body longer than `tailleMax` (what
// that peer may send) is bad; the caller then drops the connection.
ResultatAnalyse AnalyseMessage(const char* donnees, qsizetype taille, int tailleMax = kTailleMaxCorps);

// The name and payload of a body.
Message DecoupeCorps(const QByteArray& corps);

// A text message ("SAUVE=OUI", "COUCOU") and a record message (name "=" bytes).
QByteArray MessageTexte(const QByteArray& nom, const QByteArray& valeur = {});
QByteArray MessageEnregistrement(const QByteArray& nom, const QByteArray& octets);
QByteArray Encadre(const QByteArray& corps);

// What a connection has received and not yet handed on.
class Tampon {
public:
    explicit Tampon(int tailleMax = kTailleMaxCorps) : m_tailleMax(tailleMax) {}
    void ajoute(const QByteArray& octets) { m_octets.append(octets); }
    // The next whole message, if any; Mauvais when the data cannot be a message.
    Statut suivant(Message& message);
    qsizetype taille() const { return m_octets.size(); }
    // Bytes received and not yet handed on as a message.
    qsizetype enAttente() const { return m_octets.size() - m_debut; }

private:
    QByteArray m_octets;
    qsizetype m_debut = 0;
    int m_tailleMax;
};

}  // namespace velt::liaison
