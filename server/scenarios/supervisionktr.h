#pragma once

#include "dbsupervision.h"

#include <array>
#include <map>

namespace velt::scenarios {

// The plant's controllers: display position, operator-terminal kind, and the
// bar-code dialogue of their free-text frames.
class TDBAutomateKTR : public TDBAutomate {
public:
    using TDBAutomate::TDBAutomate;

    int NbRegistre100 = 0;
    int PositionEcran = 0;
    int EtapeCodeBarre = 0;
    int ModeCodeBarre = 1;
    QString EtiquetteGardee;
    quint32 TickEffacement = 0;
    quint32 TickRegistre100 = 0;
    bool Registre100Ecrit = false;

    // One of the four lines of the operator dialogue, laid out for the display;
    // `effacer` brings the display back to its waiting text 4 seconds later.
    void afficheDialogue(int ligne, const QString& texte, bool effacer);

protected:
    void surTick() override;
};

class TDBSupervisionKTR : public TDBSupervision2 {
    Q_OBJECT
public:
    static constexpr int kDelaiEffacement = 4000;
    static constexpr int kIntervalleRegistre100 = 60000;

    explicit TDBSupervisionKTR(QObject* parent = nullptr, Horloge* horloge = nullptr);

    int NbScenario() const override { return Scenario::NbScenarios; }
    // The plant's terminals may also declare any scenario by hand (MODIF_SCENARIO_MANUEL).
    bool CommandeInterface(const QByteArray& nom, const QByteArray& charge,
                           const std::function<void(const QByteArray&, const QByteArray&)>& repondre) override;

    // Operator terminals show that processing is blocked: word 1 set at once, cleared in turn.
    void setBlocageTraitement(bool blocage) override;

    // The registers a controller needs whenever a line's OF data are renewed,
    // followed by the line's OF text (real controllers only).
    void ecritBlocRegistres(TDBAutomate& automate, const TInfoLigneKTR& ligne);
    // The OF number with the marks the operators read on the display.
    static QString TexteMessageOF(const TInfoLigneKTR& ligne);
    TDBAutomateKTR* automateKtr(int index) const { return static_cast<TDBAutomateKTR*>(automateDb(index)); }
    // The machine-opening pass's change of a line: word 427 (65535 open, 1002
    // closed) and a station-state scenario (999 opened, 1002 closed) processed as
    // if its controller had sent it, dated `instant`. Errors of that processing are
    // the pass's to ignore.
    void changeOuverture(TDBAutomate& automate, TInfoLigne& ligne, bool ouvert, const QDateTime& instant);

Q_SIGNALS:
    void OnDeclarationMatiere(velt::scenarios::TDBAutomate* Sender, int iCode, velt::scenarios::TInfoLigne* xInfoLigne,
                              const velt::plc::TUnScenario& xParam);
    void OnScenarioCX(velt::scenarios::TDBAutomate* Sender, const QString& ch, int iResult, int iDuree);
    void OnErreurScenarioCX(velt::scenarios::TDBAutomate* Sender, const QString& ch, int iResult, int iDuree);

protected:
    std::unique_ptr<TDBAutomate> creeAutomateDb(const QHostAddress& adresse, bool reel) override;
    std::unique_ptr<TInfoLigne> creeLigne() override;
    void surAutomateCharge(TDBAutomate& automate, const QVariantList& champs) override;
    void surLigneChargee(TDBAutomate& automate, TInfoLigne& ligne, const QVariantList& champs) override;
    void avantChargementMachines() override;
    void surMachineChargee(TInfoLigne& ligne, const QVariantList& champs) override;
    void apresChargementMachines() override;
    void trieListe() override;
    bool verifieEtAcquitte(TDBAutomate& automate) override;
    int baseLigne(int ligne, int sousLigne) const override { return BaseLigneUsine(ligne, sousLigne); }
    void apresInit(TDBAutomate& automate, int ligneTrame) override;
    void apresDemarrage() override;
    void apresCoucou(TDBAutomate& automate) override;
    void avantPousse(TInfoLigne& ligne, int cause) override;
    Resultat resultatErreurInattendue() const override { return Resultat::ErreurInattendue; }
    void texteLibre(TDBAutomate& automate, const QString& texte) override;

    // "SP_SCENARIO_CX_CARTON": the OF code text, the carton, the quantity and 0.
    virtual int appelleCXCarton(const QString& codeOF, int carton, int quantite);

    // The handlers of the plant's controllers.
    bool executeScenario(TDBAutomate& automate, int numero, Resultat& resultat) override;
    void litOF(TInfoLigne& ligne, const QVariantList& sorties) override;
    void changementOFInitialisation(TDBAutomate& automate, TInfoLigne& ligne) override;
    Resultat changementOF(TDBAutomate& automate, TInfoLigne& ligne, bool initialisation) override;
    Resultat scenarioTopCycle(TDBAutomate& automate, TInfoLigne& ligne) override;
    Resultat scenarioCarton(TDBAutomate& automate, TInfoLigne& ligne) override;
    void apresEvtPoste(TInfoLigne& ligne, const QVariantList& sorties) override;
    void apresCauseIncident(TInfoLigne& ligne, const QVariantList& sorties) override;
    void apresRebut(TDBAutomate& automate, TInfoLigne& ligne, const QVariantList& sorties) override;
    void apresScenario(TDBAutomate& automate, TInfoLigne& ligne, int numero) override;
    bool afficheComposants() const override { return false; }
    QVariant instantForce() const override;

private:
    // A row's handler: the frame's line, or nullptr for a scenario on the controller.
    using Gestionnaire = Resultat (*)(TDBSupervisionKTR&, TDBAutomate&, TInfoLigne*);
    static const std::array<Gestionnaire, Scenario::NbScenarios>& TableGestionnaires();
    int deplaceLigne(TDBAutomate& automate, int resultat, int poste);
    void afficheRefusMachine(TDBAutomate& automate, int resultat);
    void placeLignes(TDBAutomate& automate, int poste);
    Resultat etatManuel(TDBAutomate& automate, TInfoLigne& ligne, int code, quint32 of);
    QString declarationManuelle(TDBAutomate& automate, TInfoLigne& ligne, int numero, bool& ok);
    QString debutOFManuel(TDBAutomate& automate, TInfoLigne& ligne, bool& ok);
    QString scenarioManuel(const QByteArray& charge, bool& ok);
    bool declareQuantite(TDBAutomate& a, TInfoLigne& ligne, quint32 of, QString& reponse);
    QVariant m_dateForcee;
    Resultat declarationMatiere(TDBAutomate& automate, TInfoLigne& ligne, bool utilise);
    Resultat declarationCartons(TDBAutomate& automate, TInfoLigne& ligne, bool utilise);
    Resultat scenarioChangementMachine(TDBAutomate& automate);
    Resultat scenarioDebutOF(TDBAutomate& automate, TInfoLigne& ligne);
    Resultat scenarioFinOF(TDBAutomate& automate, TInfoLigne& ligne);
    Resultat scenarioCartonHorsOF(TDBAutomate& automate, TInfoLigne& ligne);
    Resultat scenarioEssai(TDBAutomate& automate, TInfoLigne& ligne);
    void refusDeclaration(TDBAutomate& automate, TInfoLigne& ligne, int resultat);
    void pieceMontee(TDBAutomate& automate, TInfoLigne& ligne, const QVariantList& sorties);
    void declareCarton(TDBAutomateKTR& automate, const QString& codeOF, const QString& carton, const QString& quantite);

    // The plant's own scenarios, one handler per row of scenarios.def.
    Resultat scenarioLotMP(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioLotSF(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioLotNonUtiliseMP(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioLotNonUtiliseSF(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioCauseRebut(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioLitige(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioDeclarationLot(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioControlePassage(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat enregistre(TInfoLigneKTR& ligne, const char* propriete, const QVariantList& champs, Resultat base,
                        const std::array<Refus, 3>& refus);
    QVariantList entreesLigne(const TInfoLigneKTR& ligne, const QVariantList& milieu) const;
    int appelleEtendu(const char* propriete, const QVariantList& entrees, QVariantList& sorties);
    void succesDeclaration(TDBAutomate& automate, const TInfoLigneKTR& ligne, const QString& l1, const QString& l2);
    Resultat scenarioBarquette(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioAutocontrole(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioChangementMoule(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioArretMarcheLigne(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioDebutFinEssai(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioChargeMachine(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioLotSFIncomplet(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioSuiviMO(TDBAutomate& automate, TInfoLigneKTR& ligne);
    Resultat scenarioCartonDesordre(TDBAutomate& automate, TInfoLigneKTR& ligne);
};

}  // namespace velt::scenarios
