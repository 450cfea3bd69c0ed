#pragma once

// A simulated plant for end-to-end tests: the controller simulator plays the
// demo plant's three controllers on loopback, the link engine and the scenario
// layer record everything in a real database. Two orders per line are made for
// it (codes line*10+1 and +2, numbers "T<line>A" and "B"); the simulator starts
// the first, ends it after its cycles, and starts the second.
#include "core/horloge.h"
#include "db/firebird.h"
#include "db/session.h"
#include "inscription.h"
#include "reseau.h"
#include "simulateur.h"
#include "supervisionktr.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace velt::test {

class SansInterface : public db::InterfaceSession {
public:
    QStringList messages;
    void message(const QString& texte) override { messages.append(texte); }
    bool demandeIdentifiant(QString&, QString&) override { return false; }
};

struct LigneUsine {
    const char* adresse;
    int numero;
    int poste;
};
extern const LigneUsine kLignesUsine[12];

class Usine {
public:
    Usine(const db::ParametresConnexion& parametres, const simulateur::Defauts& defauts);
    // Simulated time moves by steps of 250 ms, each given a millisecond of real
    // time for the datagrams to cross the loopback.
    void tourne(qint64 millisecondes);
    // Production stopped, every pending datagram answered; false when it did not end.
    bool termine(int secondesReelles);
    // Every order of every line: the database holds the simulator's truth.
    void compare();

    static constexpr qint64 kPas = 250;
    HorlogeManuelle m_horloge;
    SansInterface m_interface;
    db::Connexion m_connexion;
    db::SessionBase m_session;
    std::optional<simulateur::Simulateur> m_simulateur;
    std::unique_ptr<simulateur::SimulateurReseau> m_reseau;
    std::unique_ptr<scenarios::InscriptionBase> m_inscription;
    scenarios::TDBSupervisionKTR m_serveur{nullptr, &m_horloge};
    quint16 m_port = 0;
};

}  // namespace velt::test
