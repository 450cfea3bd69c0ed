#pragma once

#include "console.h"
#include "db/firebird.h"
#include "db/session.h"
#include "inscription.h"
#include "journal.h"
#include "liaisoninterface.h"
#include "passesperiodiques.h"
#include "raccord.h"
#include "scriptsite.h"
#include "supervisionktr.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <memory>

namespace velt {
class TParametres;
}

namespace velt::serveur {

// The tracking server without its windows: the database session, the scenario
// component with the controllers' link, the terminals' link, the journal with
// its console, and the database events, started and stopped in order. The
// windows only show this state and call its commands.
class TDataServeur;
class TFormSauveRestaure;

class ServeurSuivi : public QObject {
    Q_OBJECT
public:
    // The build marker under which the terminal password is stored.
    static constexpr const char* kMarque = "VELTDemo";

    ServeurSuivi(TParametres& parametres, QStringList arguments, const QString& dossierJournal,
                 QObject* parent = nullptr);
    ~ServeurSuivi() override;

    // The day of the last archiving recorded (invalid when never archived).
    static QDate LitDernierArchivage(db::Connexion& connexion);

    // The start-up sequence; false when the database cannot be reached.
    bool demarre();
    // Starts (again) the controllers' link: registration, lists, sockets, address frames.
    void demarreLiaison();
    // Orderly close: "DECONNEXION" to the terminals, links stopped, journal closed.
    void arrete();

    services::Journal& journal() { return m_journal; }
    services::FichiersJournal& fichiers() { return m_fichiers; }
    services::ConsoleDebug& console() { return m_console; }
    scenarios::TDBSupervisionKTR& supervision() { return m_supervision; }
    liaison::TCustomLiaisonInterface& liaison() { return m_liaison; }
    db::Connexion& connexion() { return m_connexion; }
    db::SessionBase& session() { return m_session; }
    TParametres& parametres() { return m_parametres; }
    // Echo the journal on standard output (a server without screen).
    void setEchoSortie(bool echo) { m_echo = echo; }
    bool modeDebug() const { return m_debug; }
    QDateTime demarrage() const { return m_fichiers.DemarrageServeur; }

    // The terminal password: checked against the stored value, changed through
    // the options window. Returns the refusal text, empty when changed.
    bool valideMotDePasse(const QString& offert) const;
    QString changeMotDePasse(const QString& actuel, const QString& nouveau);

    // New display thresholds: kept, saved in the settings and sent to every terminal.
    void appliqueConstantes(const liaison::Constantes& constantes);

    // What the console switches and shows.
    bool JournalTimeOut = true;
    bool JournalDonnees = false;
    bool JournalChaines = false;
    // Team changes, line opening hours, yields, the daily lines: on this clock.
    PassesPeriodiques& passes() { return m_passes; }
    // The status pages and the terminals' file service.
    TDataServeur& web() { return *m_web; }
    void setHorloge(Horloge* horloge) { m_passes.setHorloge(horloge); }
    // The maintenance run: the database backed up (and restored on its weekday)
    // with the plant's processing held back meanwhile. `avantSauvegarde` may
    // adjust a run before it starts (tests shorten its delays).
    void lanceSauvegarde();
    bool sauvegardeEnCours() const { return m_sauvegarde != nullptr; }
    int resultatSauvegarde() const { return m_resultatSauvegarde; }
    QStringList transactionsSauvegarde() const { return m_transactionsSauvegarde; }
    std::function<void(TFormSauveRestaure&)> avantSauvegarde;
    // The console's "Etiquette": the material label format is read again at the next label.
    void reinitialiseEtiquettes();
    int reinitialisationsEtiquettes() const { return m_reinitEtiquettes; }
    QStringList terminaux() const { return m_terminaux; }
    void tueInterface(const QString& adresse);
    // The console's "init": the controller's model read again, its address and an Init asked.
    void initAutomate(int numeroInterne);
    // The console's "maj": the address written, then the terminal's update asked.
    void majAutomate(int numeroInterne);
    void forceIndex();
    void testeInterfaces();
    void basculeBlocage();
    bool sauveRestaure() const { return m_sauveRestaure; }
    bool archivage() const { return m_archivage; }
    QDateTime prochaineSauvegarde() const { return m_prochaineSauvegarde; }
    QDateTime prochainArchivage() const { return m_prochainArchivage; }
    void setSauveRestaure(bool actif);
    void setArchivage(bool actif);
    void forceSauvegarde();
    void forceArchivage();
    QString scriptApresSauvegarde() const { return m_reaction.script; }
    void setScriptApresSauvegarde(const QString& script);
    QString dossierScripts() const { return m_dossierScripts; }
    void setDossierScripts(const QString& dossier) { m_dossierScripts = dossier; }

Q_SIGNALS:
    void terminauxChanges();
    // A controller's counters changed (time-outs, errors, keep-alive).
    void compteursAutomate(int numeroInterne);
    void activite(int valeur);
    // A maintenance run starts (a window may follow it).
    void sauvegardeLancee(velt::serveur::TFormSauveRestaure* run);

private:
    class InterfaceServeur;
    void litReglages();
    bool connecteBase();
    void prepareLiaisons();
    void demarreServicesWeb();
    void inscritEtDemarreLiaison();
    void annoncesDemarrage();
    void relieEvenements();
    void relieJournalScenarios();
    void relieAnomaliesScenarios();
    void relieTextesScenarios();
    void relieEmissions();
    void relieEtatsLiaison();
    void relieTerminaux();
    void relieDeclarations();
    void modifieEquipe(scenarios::TDBAutomate* automate, const QByteArray& charge);
    void modifieEquipeManuel(scenarios::TDBAutomate* automate, const QByteArray& charge);
    void ecritDeclarationEquipe(scenarios::TDBAutomate& automate, int poste, int of, int pieces, int cartons);
    void ecouteBase();
    void litMotDePasse();
    // The default password, kept in the old letter-shifted form (where letters
    // and digits collide), stored again as a digest. (Another old-form value is
    // not: what a terminal typed may be a colliding guess, not the password.)
    void restockeMotDePasse(const QString& clair);
    void calculeEcheances(bool journaliser);
    void lanceScriptDemarrage();
    void surAlerte(const QString& nom);
    QString nomPoste(scenarios::TDBAutomate* automate, int ligne) const;
    int cible(scenarios::TDBAutomate* automate) const { return automate != nullptr ? automate->NumeroInterne : -1; }
    bool envoisVisibles(scenarios::TDBAutomate* automate) const;

    TParametres& m_parametres;
    QStringList m_arguments;
    QString m_dossierScripts;
    services::FichiersJournal m_fichiers;
    services::Journal m_journal{m_fichiers};
    QElapsedTimer m_horloge;
    services::ConsoleDebug m_console;
    std::unique_ptr<InterfaceServeur> m_interface;
    db::Connexion m_connexion;
    db::SessionBase m_session;
    scenarios::TDBSupervisionKTR m_supervision;
    scenarios::InscriptionBase m_inscription{m_connexion};
    liaison::TCustomLiaisonInterface m_liaison;
    std::unique_ptr<liaison::ExecuteurRequetes> m_requetes;
    liaison::RaccordInterface m_raccord{m_supervision, m_liaison};
    PassesPeriodiques m_passes{m_journal, m_connexion, m_supervision, m_liaison};
    std::unique_ptr<TDataServeur> m_web;
    std::unique_ptr<TFormSauveRestaure> m_sauvegarde;
    int m_resultatSauvegarde = -100;
    QStringList m_transactionsSauvegarde;
    QString m_dossierJournal;
    void creeRequetes();
    void finSauvegarde(int code);
    void reprendApresSauvegarde();
    int m_reinitEtiquettes = 0;
    db::EcouteurEvenements m_evenements;
    ReactionPerteConnexion m_reaction;
    QStringList m_terminaux;
    QString m_mdpStocke;
    QString m_cleMdp;
    QDateTime m_prochaineSauvegarde{QDate(2100, 1, 1), QTime(0, 0)};
    QDateTime m_prochainArchivage;
    bool m_sauveRestaure = true;
    bool m_archivage = false;
    bool m_debug = false;
    bool m_liaisonDemarreeUneFois = false;
    bool m_demarre = false;
    bool m_arrete = false;
    bool m_echo = false;
};

}  // namespace velt::serveur
