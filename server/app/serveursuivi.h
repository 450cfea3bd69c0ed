#pragma once

#include "db/firebird.h"
#include "db/session.h"
#include "inscription.h"
#include "journal.h"
#include "liaisoninterface.h"
#include "raccord.h"
#include "supervisionktr.h"

#include <QObject>
#include <QStringList>

namespace velt {
class TParametres;
}

namespace velt::serveur {

// The tracking server without its windows: the database session, the scenario
// component with the controllers' link, the terminals' link, the journal and
// the database events, started and stopped in order.
class ServeurSuivi : public QObject {
    Q_OBJECT
public:
    ServeurSuivi(TParametres& parametres, QStringList arguments, const QString& dossierJournal, QObject* parent = nullptr);
    ~ServeurSuivi() override;

    // The start-up sequence; false when the database cannot be reached.
    bool demarre();
    // Orderly close: "DECONNEXION" to the terminals, links stopped, journal closed.
    void arrete();

    services::Journal& journal() { return m_journal; }
    scenarios::TDBSupervisionKTR& supervision() { return m_supervision; }
    liaison::TCustomLiaisonInterface& liaison() { return m_liaison; }
    // Echo the journal on standard output (a server without screen).
    void setEchoSortie(bool echo) { m_echo = echo; }

private:
    class InterfaceServeur;
    void relieEvenements();
    void ecouteBase();
    QString nomPoste(scenarios::TDBAutomate* automate, int ligne) const;
    int cible(scenarios::TDBAutomate* automate) const { return automate != nullptr ? automate->NumeroInterne : -1; }

    TParametres& m_parametres;
    QStringList m_arguments;
    services::FichiersJournal m_fichiers;
    services::Journal m_journal{m_fichiers};
    std::unique_ptr<InterfaceServeur> m_interface;
    db::Connexion m_connexion;
    db::SessionBase m_session;
    scenarios::TDBSupervisionKTR m_supervision;
    scenarios::InscriptionBase m_inscription{m_connexion};
    liaison::TCustomLiaisonInterface m_liaison;
    liaison::RaccordInterface m_raccord{m_supervision, m_liaison};
    db::EcouteurEvenements m_evenements;
    bool m_demarre = false;
    bool m_arrete = false;
    bool m_echo = false;
};

}  // namespace velt::serveur
