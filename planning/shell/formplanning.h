#pragma once

#include "courbewidget.h"
#include "dbplanning.h"
#include "planchewidget.h"
#include "ui/saisie/formbase.h"

#include <QDate>
#include <QSet>

#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QTimer;
class QPagedPaintDevice;
class QPainter;
class QLabel;

namespace velt::planning {

class Tdm5;

// The planning window: one workshop's board and waiting zone, its tool bar,
// the planning lock asked at the first move, the validation, and the reload
// when another station validated.
class TFormPlanning : public saisie::TFormBase {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormPlanning";

    TFormPlanning(TParametres& parametres, Tdm5& dm, QWidget* parent = nullptr);
    ~TFormPlanning() override;

    // Opens a workshop (0: all); false when it could not be read.
    bool ouvreAtelier(int atelier);
    int atelier() const { return m_chargeur ? m_chargeur->NumAtelier : -1; }
    TPlanningKTR& planning() { return *m_planning; }
    TPlancheWidget& planche() { return *m_planche; }
    TAttente& attente() { return *m_attente; }
    TCourbePlanningKTR& courbe() { return *m_courbe; }
    // The curve per team shift of the workshop into "TEMP" (ChargeMachine.csv...);
    // the file written, empty on failure.
    QString exporteCourbe();
    bool modifie() const { return m_planning->ModifPlanning; }
    // Writes the moves (after the question when asked); false when nothing was written.
    bool valide(bool demander = true);
    // Drops the moves and reads the workshop again.
    void annule();
    // The printed planning: every line, a page per band of lines, landscape,
    // with the workshop and the date in a title. The number of pages.
    int imprime(QPagedPaintDevice& sortie);
    bool exportePdf(const QString& chemin);
    int nbPages(const QRect& page) const;
    void dessinePage(QPainter& p, const QRect& page, int index) const;
    void apercu();
    // The caption line: planned and waiting orders, modified, planned elsewhere.
    QString texteLegende() const;
    // The period shown: 1 automatic, 2 a week, 3 to 8 one to six days.
    void choisitPeriode(int periode);
    int periode() const { return m_periode; }
    // Greys the orders that do not match (number, article, client); empty: all.
    // The number of orders found.
    int recherche(const QString& texte);
    // Shows only these lines (empty: every line).
    void filtreLignes(const QSet<int>& lignes);
    QSet<int> lignesFiltrees() const;
    // The notice after another station's validation (closes itself).
    void avisRechargement();
    // The display choices kept per user ("Init"), read at the workshop's
    // first opening and written when the window hides.
    void lisAffichage();
    void ecritAffichage();
    // The right-click menu of an order (built, for the tests to reach it).
    QMenu* menuOF(TUnOF* of);
    // The other period: from a day to a day (both included).
    void choisitDates(const QDate& debut, const QDate& fin);
    // Compacts every shown line from now, after the question.
    bool retasseTout(bool demander = true);
    // The board's colours and texts from the options.
    void appliqueOptions();
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> question;

Q_SIGNALS:
    void etatPlanning(bool modifie, bool simulation);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void quandModifie();
    bool demandeVerrou();
    GeometriePlanche geometrieImpression(const QRect& page, double& echelle) const;
    void rechargeSiPossible(int atelier);

    Tdm5& m_dm;
    std::unique_ptr<TPlanningKTR> m_planning;
    std::unique_ptr<TDBPlanningKTR> m_chargeur;
    TPlancheWidget* m_planche = nullptr;
    TAttente* m_attente = nullptr;
    TCourbePlanningKTR* m_courbe = nullptr;
    QComboBox* m_ateliers = nullptr;
    QAction* m_horloge = nullptr;
    QAction* m_exportCourbe = nullptr;
    QMenu* m_menuCourbe = nullptr;
    QString m_erreurExport;  // why the last export failed
    QLabel* m_legende = nullptr;
    QLabel* m_statut = nullptr;
    QAction* m_defaire = nullptr;
    int m_periode = 1;
    bool m_affichageLu = false;
    QTimer* m_rafraichissement = nullptr;
    QDate m_periodeDebut;
    QDate m_periodeFin;
    void actualiseLegende();
    void appliquePeriode();
};

}  // namespace velt::planning
