#pragma once

#include "infoligne.h"
#include "lienterminaux.h"
#include "numeros.h"
#include "supervisioninterface.h"
#include "trame.h"

#include <QTime>

#include <QVariantList>
#include <functional>

#include <QMap>

#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

namespace velt::db {
class Connexion;
class ErreurBase;
class Requete;
class SessionBase;
class TIBStoredProc_;
class Transaction;
}  // namespace velt::db

namespace velt::scenarios {

class TDBSupervision2;

// Errors of the scenario handlers carry the result their event reports.
using EExceptionSupervision = plc::ErreurSupervision;

// A controller with the production lines it drives.
class TDBAutomate : public plc::TCustomAutomate {
public:
    TDBAutomate(TDBSupervision2* supervision, const QHostAddress& adresse, bool reel);

    std::vector<std::unique_ptr<TInfoLigne>> lignes;
    int NbScenario = 0;
    int NbErreurScenario = 0;
    QTime DernierCoucou;
    int AtelierAutomate = 0;
    int NumTerminal = 0;
    int DernierResultatScenario = 0;
    quint32 MemoirePrg = 0;
    quint32 MemoirePrgApres = 0;
    quint32 MaxMemoirePrgApres = 0;
    quint32 MemoirePhysDispo = 0;
    quint32 MemoirePhysTotal = 0;
    bool TraitementScenarioInit = false;
    int DerniereValeurMessage = 0;
    int OFDemarrageManuel = 0;
    TDateTime DernierTexteLibre = 0;

    int NbLigneAutomate() const { return static_cast<int>(lignes.size()); }
    // The line of that number (the plant's kind: its sub-line when it carries that OF).
    virtual TInfoLigne* chercheLigne(int numero, quint32 numeroOF = 0) const;
    TInfoLigne* lignePoste(int poste) const;
    TDBSupervision2* supervision() const;

protected:
    void notifieTimeOut(bool timeOut) override;
    void commandeAjoutee(const QByteArray& commande) override;
    void texteAjoute(int numero, const QString& texte) override;
};

// A station state as the displays show it.
struct EtatPosteAffiche {
    int code = 0;
    QString nom;
    int couleur = 0;
};

// Scenario frames turned into work on the lines: the controllers and lines come
// from the database, each frame is checked for repetition, acknowledged, handed
// to the handler of its number and reported by one event.
class TDBSupervision2 : public plc::TCustomSupervisionInterface {
    Q_OBJECT
public:
    explicit TDBSupervision2(QObject* parent = nullptr, Horloge* horloge = nullptr);
    ~TDBSupervision2() override;

    void setConnexion(db::Connexion* connexion) { m_connexion = connexion; }
    db::Connexion* connexion() const { return m_connexion; }
    void setLienTerminaux(LienTerminaux* lien) { m_lien = lien; }
    // The session that reconnects when a scenario failed because the database went away.
    void setSession(db::SessionBase* session) { m_session = session; }
    // True while the failure being reported came from a lost database connection.
    bool PerteConnexionEnCours() const { return m_perteConnexion; }

    // The stored procedure behind each handler, by the component's property name
    // ("ProcTopCycle" -> "SP_SCENARIO_TOP_CYCLE"); an empty name leaves the
    // scenario without procedure (result 255).
    QMap<QString, QString> Procedures;

    QString TableListeAutomates;
    QString TableListeMachines;
    bool EnvoyerChaineInit = true;
    // The most pieces (or cartons) a declaration may add or take back beyond
    // the order's own quantity ("MargeDeclaration").
    int MargeDeclaration = 100000;
    // The most cavities when the order's tool does not say.
    int EmpreintesMax = 255;
    bool DemarrageEnCours = false;
    quint32 TickCountDemarrage() const { return m_tickDemarrage; }
    virtual int NbScenario() const { return Scenario::NbScenariosGeneriques; }
    static QString NomScenario(int numero);

    // Records the start tick, then starts with the registration.
    void DemarreAvecInscription() override;
    // Loads the controllers and lines (the list is cleared first when asked).
    void chargeAutomates(bool recharger);
    void chargeMachines(bool lireOF = false);
    TDBAutomate* automateDb(int index) const;
    TInfoLigne* lignePoste(int poste) const;
    // The server's own events of a periodic pass (lines opening, say), all in
    // one transaction like a pass over the queue: a commit each, for thousands
    // of lines at once, would hold the controllers' answers for seconds.
    void enUnLot(const std::function<void()>& travail);

    // A declaration from a terminal: true when the command was one; `repondre`
    // answers the sending terminal (name, value).
    // Why a terminal's declaration for a line must not be applied (it names
    // another line's order, takes a total below zero, goes beyond what a line
    // can make); empty when it may be.
    QString refusDeclaration(const QByteArray& nom, const QByteArray& charge, const TInfoLigne& ligne);
    // A terminal proposed an order to a line (0: none).
    void retientProposition(int poste, int of);
    virtual bool CommandeInterface(const QByteArray& nom, const QByteArray& charge,
                                   const std::function<void(const QByteArray&, const QByteArray&)>& repondre);
    // The database is about to be closed (a maintenance run): the statements and
    // the transaction of its attachment are dropped.
    void connexionFermee() { oublieProcedures(); }
    // The line's order read again on the server's order; 0 when the station is unknown.
    int RelitOFPoste(int poste);

    // A line's record to the terminals, with the cause of the change.
    void pousseLigne(TInfoLigne& ligne, int cause);
    QList<EtatPosteAffiche>& etatsPostes() { return m_etatsPostes; }
    // The states as the terminals get them, read when not read yet (the
    // controllers read them only at their Init).
    const QList<EtatPosteAffiche>& etatsPostesLus();
    const plc::TUnScenario& scenarioCourant() const { return m_scenario; }
    int nbDoublonsConsecutifs() const { return m_nbDoublons; }

Q_SIGNALS:
    void OnScenarioCoucou(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                          int iDuree);
    void OnScenarioInit(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                        int iDuree);
    void OnScenarioChangementOF(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                                int iDuree);
    void OnScenarioTopCycle(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                            int iDuree);
    void OnScenarioEvtPoste(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                            int iDuree);
    void OnScenarioCauseIncident(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                 int iResult, int iDuree);
    void OnScenarioRebut(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                         int iDuree);
    void OnScenarioNbEmpreinte(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                               int iDuree);
    void OnScenarioEvtPerso(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                            int iDuree);
    void OnScenarioDebutControle(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                 int iResult, int iDuree);
    void OnScenarioFinControle(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                               int iDuree);
    void OnScenarioOFSuivant(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                             int iDuree);
    void OnScenarioCarton(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                          int iDuree);
    void OnScenarioNbPersonne(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                              int iDuree);
    void OnScenarioFinProduction(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                 int iResult, int iDuree);
    void OnScenarioLotMP(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                         int iDuree);
    void OnScenarioLotSF(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                         int iDuree);
    void OnScenarioLotNonUtiliseMP(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                   int iResult, int iDuree);
    void OnScenarioLotNonUtiliseSF(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                   int iResult, int iDuree);
    void OnScenarioBarquette(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                             int iDuree);
    void OnScenarioCauseRebut(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                              int iDuree);
    void OnScenarioAutocontrole(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                                int iDuree);
    void OnScenarioLitige(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                          int iDuree);
    void OnScenarioDeclarationLot(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                  int iResult, int iDuree);
    void OnScenarioChangementMoule(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                   int iResult, int iDuree);
    void OnScenarioChangementMachine(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                     int iResult, int iDuree);
    void OnScenarioControlePassage(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                   int iResult, int iDuree);
    void OnScenarioEssai(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                         int iDuree);
    void OnScenarioDebutOF(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                           int iDuree);
    void OnScenarioFinOF(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                         int iDuree);
    void OnScenarioArretMarcheLigne(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                    int iResult, int iDuree);
    void OnScenarioDebutFinEssai(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                 int iResult, int iDuree);
    void OnScenarioChargeMachine(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                 int iResult, int iDuree);
    void OnScenarioCartonHorsOF(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                                int iDuree);
    void OnScenarioLotSFIncomplet(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                  int iResult, int iDuree);
    void OnScenarioSuiviMO(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult,
                           int iDuree);
    void OnScenarioCartonDesordre(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                  int iResult, int iDuree);
    void OnScenarioMemoire(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam);
    // Every scenario event at once, with its number, for the journal.
    void OnScenarioTraite(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iNumero,
                          int iResult, int iDuree);
    void OnScenarioAutre(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam, int iResult);
    void OnScenarioDejaTraite(velt::scenarios::TDBAutomate* Sender, int iLigne, int iMsg, int iCpt);
    // The commit of a pass failed: its events were neither recorded nor
    // acknowledged, and the controllers will repeat them.
    void OnErreurValidationLot(int iNbEvenement, const QString& chErreur);
    void OnProblemeNumeroScenario(velt::scenarios::TDBAutomate* Sender, int iPoste, int iAncNum, int iNouvNum);
    // A cycle report counted after the controller's counters went back, or left
    // out as more than the line could have produced: the text says which.
    void OnComptageAnormal(velt::scenarios::TDBAutomate* Sender, int iPoste, const QString& chTexte);
    void OnErreurScenario(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                          const QString& chErreur);
    void OnScenarioPlus(velt::scenarios::TDBAutomate* Sender, const QString& chTrame);
    void OnInfoChange(velt::scenarios::TDBAutomate* Sender, int iPoste, int iEvt);
    void OnAvantPrepare(velt::scenarios::TDBSupervision2* Sender);
    // Each row of the controller list before it is used: a handler may say the
    // row's controller is not real (or is). Direct connections only.
    void OnInitUnAutomate(const QVariantList& xFields, bool& bReel);
    void OnEnvoiDonnees(velt::scenarios::TDBAutomate* Sender, const QString& chTrame);
    void OnLectureInfoOFEnCours(int iLigne, int iSousLigne, velt::scenarios::TInfoLigne* xInfo);
    void OnModifRebut(velt::scenarios::TDBAutomate* Sender, const QByteArray& xModif);
    void OnModifEmpreinte(velt::scenarios::TDBAutomate* Sender, const QByteArray& xModif);
    void OnModifEtatPoste(velt::scenarios::TDBAutomate* Sender, const QByteArray& xModif);
    void OnModifChangementOF(velt::scenarios::TDBAutomate* Sender, const QByteArray& xModif);
    void OnModifQuantite(velt::scenarios::TDBAutomate* Sender, const QByteArray& xModif);
    // A declaration made at a terminal and recorded: the text says what.
    void OnDeclarationEnregistree(velt::scenarios::TDBAutomate* Sender, int iPoste, const QString& chTexte);
    void OnModifEquipeManuel(velt::scenarios::TDBAutomate* Sender, const QByteArray& xModif);
    void OnPrevenirModificationOFs(velt::scenarios::TDBAutomate* Sender, const velt::plc::TUnScenario& xParam,
                                   int iResult, int iDuree);
    void OnEnvoiChaine(velt::scenarios::TDBAutomate* Sender, int iNumChaine, const QString& chChaine);

protected:
    std::unique_ptr<plc::TCustomAutomate> creeAutomate(const QHostAddress& adresse) override;
    virtual std::unique_ptr<TDBAutomate> creeAutomateDb(const QHostAddress& adresse, bool reel);
    virtual std::unique_ptr<TInfoLigne> creeLigne();
    void chargeAutomatesEtInterface() override;

    void traiteTrameCD(int scenario, int ligne, int msg, quint32 numeroOF, plc::TMemoTrameRecue& trame,
                       quint32 tick) override;
    void traiteTrameCX(int valeur, plc::TMemoTrameRecue& trame, quint32 tick) override;
    // The events of one pass over the queue are committed together, then
    // acknowledged: one disk write carries them all. Outside a pass each call commits.
    void debutLot() override;
    void finLot() override;
    // Commits what the pass holds so far and sends its acknowledgements; before
    // any other transaction that could wait on the pass's locks.
    void valideLot();
    // Sends an acknowledgement, held back until the pass is committed.
    void acquitte(TDBAutomate& automate, const QByteArray& acquittement);

    // Hooks of the layers above.
    virtual void surLigneChargee(TDBAutomate& /*automate*/, TInfoLigne& /*ligne*/, const QVariantList& /*champs*/) {}
    virtual void surAutomateCharge(TDBAutomate& /*automate*/, const QVariantList& /*champs*/) {}
    virtual void avantChargementMachines() {}
    virtual void surMachineChargee(TInfoLigne& /*ligne*/, const QVariantList& /*champs*/) {}
    virtual void apresChargementMachines() {}
    virtual void trieListe();
    virtual bool verifieEtAcquitte(TDBAutomate& automate);
    virtual int baseLigne(int ligne, int sousLigne) const;
    using Gestionnaire = Resultat (*)(TDBSupervision2&, TDBAutomate&, TInfoLigne&);
    static const std::array<Gestionnaire, Scenario::NbScenarios>& TableGestionnairesGeneriques();
    // Runs the handler of a scenario number; false when it has none.
    virtual bool executeScenario(TDBAutomate& automate, int numero, Resultat& resultat);
    virtual void apresInit(TDBAutomate& /*automate*/, int /*ligneTrame*/) {}
    virtual void apresCoucou(TDBAutomate& /*automate*/) {}
    virtual void texteLibre(TDBAutomate& /*automate*/, const QString& /*texte*/) {}
    virtual void changementOFInitialisation(TDBAutomate& automate, TInfoLigne& ligne);
    virtual void lectureOFEnCours(TDBAutomate& automate, TInfoLigne& ligne);
    virtual void litOF(TInfoLigne& ligne, const QVariantList& sorties);
    virtual void avantPousse(TInfoLigne& /*ligne*/, int /*cause*/) {}
    // The result an unexpected error reports; none in the generic layer.
    virtual Resultat resultatErreurInattendue() const { return Resultat::SansResultat; }
    virtual QString texteEtatPoste(const EtatPosteAffiche& etat, bool pupitre) const;

    void leveEvenement(int numero, TDBAutomate& automate, Resultat resultat, int duree);
    Resultat ecritEtatsPostes(TDBAutomate& automate);
    void chargeEtatsPostes();
    // A scenario built by the server for a line (counter 0), recorded as a frame would be.
    void prepareDeclaration(int scenario, const TInfoLigne& ligne, quint32 numeroOF);
    TDBAutomate* automateDuPoste(int poste, TInfoLigne*& ligne) const;
    // Runs a handler with the failure rules: errors are counted and reported,
    // and those with a code report it as the result.
    void traiteScenario(TDBAutomate& automate, int numero);

    // The common frame of the handlers.
    // What a procedure's answer becomes: a failure of the table, or (above 0)
    // the result it is reported as, not a failure.
    struct Refus {
        int valeur;
        Resultat resultat;
    };
    TInfoLigne& ligneTrame(TDBAutomate& automate);
    // False when the property names no procedure (the handler then answers 255).
    bool appelle(const QString& propriete, const QVariantList& entrees, QVariantList& sorties);
    int nbEntrees(const QString& propriete);
    Resultat traduit(int resultat, int limiteBase, Resultat base, std::initializer_list<Refus> refus);
    // The exception a failure of the table is thrown as.
    EExceptionSupervision echec(Resultat resultat) const;
    virtual void apresScenario(TDBAutomate& /*automate*/, TInfoLigne& /*ligne*/, int /*numero*/) {}
    void affiche4(TDBAutomate& automate, const QString& l0, const QString& l1, const QString& l2, const QString& l3);

    // Generic handlers; the plant's layer overrides some.
    // The generic handlers, one per row of scenarios.def handled here.
    Resultat scenarioChangementOF(TDBAutomate& automate, TInfoLigne& ligne)
    {
        return changementOF(automate, ligne, false);
    }
    // An OF change from a frame, or (initialisation) the re-read of a line.
    virtual Resultat changementOF(TDBAutomate& automate, TInfoLigne& ligne, bool initialisation);
    virtual Resultat scenarioTopCycle(TDBAutomate& automate, TInfoLigne& ligne);
    // How the database counted a cycle report (outputs 4 to 6 of the cycle
    // procedure); false when it was left out.
    bool comptageAccepte(TDBAutomate& automate, const TInfoLigne& ligne, const QVariantList& sorties);
    // The order's totals as the database counted them (outputs `premier` to
    // `premier` + 2: quantity, good quantity, cycles): the line shows these,
    // never the controller's own counter, which restarts with the controller.
    static void totauxOF(TInfoLigne& ligne, const QVariantList& sorties, int premier);
    static constexpr int kSortieTotauxTopCycle = 7;
    virtual Resultat scenarioEvtPoste(TDBAutomate& automate, TInfoLigne& ligne);
    Resultat scenarioCauseIncident(TDBAutomate& automate, TInfoLigne& ligne);
    virtual Resultat scenarioRebut(TDBAutomate& automate, TInfoLigne& ligne);
    Resultat scenarioNbEmpreinte(TDBAutomate& automate, TInfoLigne& ligne);
    Resultat scenarioOFSuivant(TDBAutomate& automate, TInfoLigne& ligne);
    virtual Resultat scenarioCarton(TDBAutomate& automate, TInfoLigne& ligne);
    Resultat scenarioNbPersonne(TDBAutomate& automate, TInfoLigne& ligne);
    Resultat scenarioFinProduction(TDBAutomate& automate, TInfoLigne& ligne);
    virtual bool afficheComposants() const { return true; }
    // Hooks of the plant's layer inside the generic handlers.
    virtual void apresEvtPoste(TInfoLigne& /*ligne*/, const QVariantList& /*sorties*/) {}
    virtual void apresCauseIncident(TInfoLigne& /*ligne*/, const QVariantList& /*sorties*/) {}
    virtual void apresRebut(TDBAutomate& /*automate*/, TInfoLigne& /*ligne*/, const QVariantList& /*sorties*/) {}
    virtual QVariant instantForce() const;
    plc::TUnScenario m_scenario;
    // The acknowledgement of the frame being processed, sent once it was processed
    // (or refused by the database), withheld when the database went away.
    QByteArray m_acquittement;

private:
    friend class TDBAutomate;
    void chargeRangeeAutomate(const QVariantList& champs, int& irreels);
    void conclutTrame(TDBAutomate& automate);
    bool refuseDeclaration(const QByteArray& nom, const QByteArray& charge,
                           const std::function<void(const QByteArray&, const QByteArray&)>& repondre);
    void declareRebut(const QByteArray& charge);
    void declareEmpreinte(const QByteArray& charge);
    void declareEtatPoste(const QByteArray& charge);
    void declareChangementOF(const QByteArray& charge);
    void declareQuantiteEquipe(const QByteArray& charge);
    void declareEquipeManuel(const QByteArray& charge);
    // The controller of a frame (unknown ones reported), the frame taken in.
    TDBAutomate* prendTrame(const plc::TMemoTrameRecue& trame, quint32 tick, int valeur);
    void coucou(TDBAutomate& automate);
    void init(TDBAutomate& automate);
    void rapporteErreur(TDBAutomate& automate, int numero, const QString& texte, Resultat resultat, int duree);
    TDBAutomate* automateDeLigne(const TInfoLigne& ligne) const;

    db::TIBStoredProc_* procedure(const QString& nom);
    void oublieProcedures();
    // The acknowledged line's counter, in the transaction of the event's first call.
    void ecritCompteur();
    void restaureCompteurs();
    bool estPerteConnexion(const db::ErreurBase& erreur);
    // The pass's events are lost: counters back, acknowledgements dropped.
    void abandonneLot();

    db::Connexion* m_connexion = nullptr;
    db::SessionBase* m_session = nullptr;
    LienTerminaux* m_lien = nullptr;
    std::unique_ptr<db::Transaction> m_transactionProcedures;
    std::map<QString, std::unique_ptr<db::TIBStoredProc_>> m_procedures;
    std::unique_ptr<db::Requete> m_requeteCompteur;
    bool m_compteurEcrit = false;
    TInfoLigne* m_ligneAcquittee = nullptr;
    int m_ancienMsg = 0;
    bool m_dansLot = false;
    bool m_lotOuvert = false;  // the procedures transaction holds uncommitted events
    std::vector<std::pair<TDBAutomate*, QByteArray>> m_acquittementsRetenus;
    std::vector<std::pair<TInfoLigne*, int>> m_compteursRetenus;  // line, counter before the event
    bool m_perteConnexion = false;
    quint32 m_tickDemarrage = 0;
    int m_nbDoublons = 0;
    bool m_destruction = false;
    QList<EtatPosteAffiche> m_etatsPostes;
};

}  // namespace velt::scenarios
