#pragma once

#include "db/firebird.h"
#include "db/session.h"
#include "saisie/droits.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace velt {
class Horloge;
class TParametres;
}  // namespace velt

namespace velt::saisie {
class TDBGestion2;
}

namespace velt::planning {

// The planning lock's modes, as the lock procedure takes them.
enum class ModeVerrou { Interrogation = -2, Demande = -1, Liberation = 0 };

// Why the lock procedure was called, recorded with the lock.
namespace occasion {
constexpr int kInterrogationAlerte = -10;
constexpr int kLiberationSortie = -11;
constexpr int kLiberationSansValidation = -1;
constexpr int kLiberationRafraichissement = -2;
}  // namespace occasion

struct EtatVerrou {
    bool tenu = false;      // held (by this station after a request, by another after a query)
    QString posteTenant;    // host name of the holder
    QString libelleTenant;  // its label, as the other stations show it
};

// The planning client's session module: the database session, the user's
// rights per window, this station's registration, the database events and the
// planning lock. No widgets: the windows listen to its signals.
class Tdm5 : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLogiciel = "Tremolan";

    Tdm5(TParametres& parametres, db::InterfaceSession& interface, Horloge& horloge, QObject* parent = nullptr);
    ~Tdm5() override;

    // This computer's name (cut to 30 characters) and the system user; tests
    // give two stations of one computer different names.
    void setIdentite(const QString& nomPoste, const QString& utilisateurSysteme);
    QString nomPoste() const { return m_nomPoste; }

    // The creation steps: session, rights, rate coefficient, registration.
    // `etat` receives the wait window's texts. False when not connected (the
    // message was shown).
    bool cree(const db::ParametresConnexion* parametres, const std::function<void(const QString&)>& etat);
    bool Connecte() const { return m_connecte; }
    db::Connexion& connexion() { return m_connexion; }
    db::SessionBase& session() { return *m_session; }
    QString utilisateur() const { return m_utilisateur; }
    int numeroPoste() const { return m_numeroPoste; }
    double coefficientCadence() const { return m_coefficient; }

    // Rights of a key (unknown keys are asked of the database once).
    int Droits(const QString& cle);
    bool peutUtiliser(const QString& cle) { return saisie::aDroit(Droits(cle), saisie::Droit::Ouvrir); }
    bool peutImprimer(const QString& cle) { return saisie::aDroit(Droits(cle), saisie::Droit::Imprimer); }
    bool peutModifier(const QString& cle) { return saisie::aDroit(Droits(cle), saisie::Droit::Modifier); }
    // Applies a window's rights to its navigator and print buttons; the open right.
    bool AppliqueDroits(const QString& cle, saisie::TDBGestion2* gestion, const std::function<void(bool)>& impression);
    void relitDroits();
    saisie::TDroitsFenetres& droits() { return m_droits; }

    // The planning lock. True when this station may plan. A request refused
    // with `message` shows who plans. Not re-entered: a call made while one
    // runs answers false. A lock granted is confirmed in the database three
    // times within its delay ("DELAI_VERROU"), so that a station that dies
    // stops holding it after that delay.
    bool VerrouPlanning(ModeVerrou mode, bool message, int occasion, bool connecte = true);
    const EtatVerrou& etatVerrou() const { return m_verrou; }
    // This station holds the lock (it asked and got it, and has not given it back),
    // whatever a later query of the lock's state noted.
    bool tenuIci() const { return m_tenuIci; }
    // The workshop on the planning board (-1: board closed).
    void setAtelierCourant(int atelier) { m_atelier = atelier; }
    int atelierCourant() const { return m_atelier; }
    // The text of the main window's lock label; empty when hidden.
    QString texteVerrou(bool planningVisible) const;

    // Just before the board publishes a validated planning: the echo of its
    // own event is then ignored for 5 seconds.
    void marqueValidation();

    // The event names listened to, and their registration (done once, when the
    // main window is first shown).
    QStringList nomsEvenements() const;
    void enregistreEvenements();
    bool evenementsEnregistres() const;
    // The listener knows the counts it started from (events are reported from then on).
    bool evenementsPrets() const;
    // What an event alert does (the listener calls it; tests too).
    void alerte(const QString& nom);

    // The end of the session: station unregistered, lock released, closed.
    void ferme();

Q_SIGNALS:
    // Forwarded to the open data windows.
    void evenementFenetres(const QString& nom);
    // The database asked this client to end (backup, administrator).
    void fermetureForcee();
    // Another station validated the planning of a workshop (0: all).
    void rechargePlanning(int atelier);
    void verrouChange();
    void droitsRelus();

private:
    void lisCoefficient();
    int enregistrePoste(bool connecte);
    void confirmeVerrou();

    TParametres& m_parametres;
    db::InterfaceSession& m_interface;
    Horloge& m_horloge;
    db::Connexion m_connexion;
    std::unique_ptr<db::SessionBase> m_session;
    std::unique_ptr<db::EcouteurEvenements> m_ecouteur;
    saisie::TDroitsFenetres m_droits;
    QString m_nomPoste;
    QString m_utilisateurSysteme;
    QString m_utilisateur;
    bool m_connecte = false;
    int m_numeroPoste = 0;
    double m_coefficient = 85.0;
    double m_derniereValidation = 0;  // TDateTime
    int m_atelier = -1;
    EtatVerrou m_verrou;
    bool m_dansVerrou = false;
    bool m_tenuIci = false;  // this station holds the lock
    int m_derniereOccasion = 0;
    int m_delaiVerrou = 90;  // seconds
    QTimer m_confirmation;
};

}  // namespace velt::planning
