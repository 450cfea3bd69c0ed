#pragma once

#include "apercu.h"
#include "courbewidget.h"
#include "documentplanning.h"
#include "orders/modifof.h"
#include "orders/ofs.h"
#include "planchewidget.h"
#include "ui/saisie/formbase.h"

#include <QDate>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDialog;
class QMenu;
class QPagedPaintDevice;
class QPainter;
class QLabel;
class QToolBar;

namespace velt {
class Horloge;
}

namespace velt::planning {

class Tdm5;
class TFormChargePlanning;
class TFormScinder;
class TFormLier;

// The planning window: the tool bar and the views (waiting zone, board, load
// curve) of the planning document, which holds the work itself.
class TFormPlanning : public saisie::TFormBase {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormPlanning";

    TFormPlanning(TParametres& parametres, Tdm5& dm, QWidget* parent = nullptr);
    ~TFormPlanning() override;

    DocumentPlanning& document() { return m_doc; }
    // Opens a workshop (0: all); false when it could not be read.
    bool ouvreAtelier(int atelier);
    // The first workshop the user may open (a real one before all of them);
    // false, with a message, when there is none.
    bool ouvrePremierAtelier();
    // The workshops offered, by code.
    QList<int> ateliersOfferts() const;
    int atelier() const { return m_doc.atelier(); }
    TPlanningKTR& planning() { return m_doc.planning(); }
    TPlancheWidget& planche() { return *m_planche; }
    TAttente& attente() { return *m_attente; }
    TCourbePlanningKTR& courbe() { return *m_courbe; }
    // The curve per team shift of the workshop into "TEMP" (ChargeMachine.csv...);
    // the file written, empty on failure.
    QString exporteCourbe();
    bool modifie() const { return m_doc.modifie(); }
    // Writes the moves: with the question, the tool bar's "Valider" (which may
    // close the window); without, the writing alone. False when nothing was written.
    bool valide(bool demander = true);
    // The tool bar's "Annuler": drops the moves (after the question) and reads again.
    void annule();
    int imprime(QPagedPaintDevice& sortie);
    bool exportePdf(const QString& chemin);
    int nbPages(const QRect& page) const;
    void dessinePage(QPainter& p, const QRect& page, int index) const;
    // "Imprimer...": the printout's preparation, then its preview.
    void apercu();
    // The preview last opened (a test looks at it).
    rapports::TFormApercu* dernierApercu() const { return m_apercu; }
    // The caption line: planned and waiting orders, modified, planned elsewhere.
    QString texteLegende() const;
    void choisitPeriode(int periode);
    int periode() const { return static_cast<int>(m_doc.periode()); }
    int recherche(const QString& texte) { return m_doc.recherche(texte); }
    void filtreLignes(const QSet<int>& lignes) { m_doc.filtreLignes(lignes); }
    QSet<int> lignesFiltrees() const { return m_doc.lignesFiltrees(); }
    // The notice after another station's validation (closes itself).
    void avisRechargement();
    // The display choices kept per user ("Init"), read at the workshop's
    // first opening and written when the window hides.
    void lisAffichage();
    void ecritAffichage();
    // The right-click menu of an order (built, for the tests to reach it).
    QMenu* menuOF(TUnOF* of);
    // The waiting zone's right-click menu.
    QMenu* menuAttente(TUnOF* of);
    // The right-click menu while a group is chosen for compaction.
    QMenu* menuRetassage(TUnOF* of);
    // Compacts the group chosen (up to the order `jusqua` when it is on its
    // line) after the question; how many orders moved.
    int retasseGroupe(int jusqua = 0);
    // "Modifier l'OF" (the right-click menu, a double click on an order): the
    // modification dialog, run by `execute` (the tests fill it in); its result
    // (TFormModifOF::Resultat). "Détail" shows the order in the order window.
    int modifieOF(int cleOF, const std::function<int(TFormModifOF&)>& execute = {});
    // After an order is dropped on a line: the modification dialog, run by this
    // when set (the tests answer it), else shown when there is a screen.
    std::function<int(TFormModifOF&)> apresDepot;
    // "Scinder l'OF": the planning permission, then the split dialog run by
    // `execute` (the tests fill it in); its result (QDialog::DialogCode).
    int scindeOF(int cleOF, const std::function<int(TFormScinder&)>& execute = {});
    // "Définir l'OF à fabriquer AVANT cet OF": the link dialog, left open; a
    // right click on an order meanwhile writes its number in.
    TFormLier* lieOF(int cleOF);
    TFormLier* dialogueLien() const;
    // Opens the reservation window on a reservation of the board; set by the shell.
    std::function<void(int atelier, int cleOF)> montreReservation;
    bool peutMontrerReservation() const;
    // Opens the order window on an order ("Détail de l'OF"); set by the shell.
    std::function<void(int cleOF)> montreDetail;
    // "Détail de l'OF", a double click: the order window on it (a beep for a closed one).
    void detailOF(TUnOF* of);
    bool peutMontrerDetail() const;
    // What the order window asks of this board.
    LienPlanning& lienOFs() { return *m_lienOFs; }
    // A calendar changed: the board reads its workshop again, or, while it
    // holds moves not validated, asks to be closed and reopened (nothing is
    // dropped). True when it was read again.
    bool calendriersModifies();
    void choisitDates(const QDate& debut, const QDate& fin);
    // Compacts every shown line from now, after the question.
    bool retasseTout(bool demander = true);
    // The line filter by machine group ("Filtre"): the dialog, run by `execute`
    // (the tests choose in it); true when a choice was made.
    bool choisitGroupe(const std::function<bool(QDialog&)>& execute = {});
    // The board's colours and texts from the options.
    void appliqueOptions();
    // A forced close: the moves are journaled and dropped.
    void annuleEditions() override;
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> question;
    std::function<ReponsePlanning(const QString&)> questionPlanning;

Q_SIGNALS:
    void etatPlanning(bool modifie, bool simulation);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void relieDocument();
    void construitBarre(QToolBar* barre);
    void ajoutePeriodes(QToolBar* barre);
    void ajouteRechercheFiltre(QToolBar* barre);
    void ajouteAffichage(QToolBar* barre);
    void ajouteHauteurs(QMenu* affichage);
    void choisitHauteurLigne(int tag);
    void ajouteBascules(QToolBar* barre);
    void ajouteSuivi(QToolBar* barre);
    void ajouteCourbe(QToolBar* barre);
    void construitZones();
    void chargeAteliers();
    void choisitFiltre();
    void choisitAutrePeriode();
    void apresChargement(bool distant);
    void actualiseLegende();
    void appliquePeriode();
    void quandAtelierChoisi(int index);
    int premierAtelier() const;
    void progression(EtapeChargement etape, int nb, int max);
    Horloge& horlogeChargement();
    void retasseSurPrecedent(TUnOfKTR* of);
    TFormModifOF::Contexte contexteModification(const TUnOfKTR& of);
    void apresPlanification(TUnOF& of, int ancienne, ActionPlanif& action);
    void modifieApresDepot(int cleOF, bool autreLigne);
    // The warning of an order placed before the one that must precede it.
    void avertitPrecedence(TUnOfKTR& of);
    void zoomeSur(const TUnOF& of);

    DocumentPlanning m_doc;
    Tdm5& m_dm;
    std::unique_ptr<LienPlanning> m_lienOFs;
    std::unique_ptr<saisie::InterfaceGestion> m_interface;
    QPointer<TFormLier> m_lier;
    QPointer<rapports::TFormApercu> m_apercu;
    TPlancheWidget* m_planche = nullptr;
    TAttente* m_attente = nullptr;
    TCourbePlanningKTR* m_courbe = nullptr;
    QComboBox* m_ateliers = nullptr;
    QAction* m_choixAtelier = nullptr;
    QAction* m_actionAteliers = nullptr;
    std::unique_ptr<TFormChargePlanning> m_chargement;
    QAction* m_horloge = nullptr;
    QAction* m_exportCourbe = nullptr;
    QMenu* m_menuCourbe = nullptr;
    QString m_erreurExport;  // why the last export failed
    QLabel* m_legende = nullptr;
    QLabel* m_statut = nullptr;
    QAction* m_defaire = nullptr;
    QAction* m_zoomPlus = nullptr;
    QAction* m_infoBulle = nullptr;
    QAction* m_ofSurCalendrier = nullptr;
    QWidget* m_zoneAttente = nullptr;
    int m_hauteurLigne = 10;
    bool m_suiviAuDemarrage = false;
    QAction* m_zoomMoins = nullptr;
    bool m_affichageLu = false;
    bool m_dejaAffichee = false;
    bool m_etatFenetreLu = false;
};

}  // namespace velt::planning
