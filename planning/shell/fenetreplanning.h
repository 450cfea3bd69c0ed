#pragma once

#include "core/dates.h"
#include "ui/fenetreprincipale.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <functional>

class QAction;
class QLabel;

namespace velt {
class Horloge;
}

namespace velt::saisie {
class TFormBase;
class InterfaceGestion;
}  // namespace velt::saisie

namespace velt::rapports {
class TdmRapport;
}

namespace velt::planning {

class Tdm5;

// The planning client's main window: a band across the top of the screen with
// the menus and the tool bar. It opens the other windows (once each, as the
// user's rights allow), closes the idle ones, ends the client at the closing
// hour or when the database asks, and shows who holds the planning lock.
class TFormPrincipale : public velt::TFormPrincipale {
    Q_OBJECT
public:
    TFormPrincipale(TParametres& parametres, Tdm5& dm, saisie::InterfaceGestion& interface, Horloge& horloge,
                    int minutesInactivite, QWidget* parent = nullptr);
    ~TFormPrincipale() override;

    // A data window the menus open: its key (rights, settings section), its
    // menu path and how to build it. Entries of windows not built yet are not
    // offered at all.
    // "Planning" > "Mode simulation" (key "XSimulation"): what-if moves on the
    // planning window's board, enabled while that board may simulate.
    void declareSimulation();
    void declareFenetre(const QString& action, const QString& cle, const QStringList& menu, const QString& libelle,
                        const std::function<saisie::TFormBase*()>& fabrique);
    QAction* action(const QString& nom) const { return m_actions.value(nom); }
    // A menu entry that runs a tool (a modal window) under a window's rights key.
    QAction* declareAction(const QString& action, const QString& cle, const QStringList& menu, const QString& libelle,
                           const std::function<void()>& faire);
    // A declared window's action also on the tool bar, under a short caption.
    void metDansBarre(const QString& nomAction, const QString& texte);
    saisie::TFormBase* fenetre(const QString& cle) const;
    // Opens (creates once) and shows a declared window; false when refused.
    bool ouvre(const QString& cle);
    // Opens a data window on one of its records (a jump button of another window).
    bool ouvreSur(const QString& cle, const QVariant& valeur);

    // The 10-second watch: closing moment, idle windows.
    void tickFermeture();
    // The report module the windows print through (the main window owns it).
    rapports::TdmRapport& rapports() const { return *m_rapports; }
    // The data window on top, or the nearest one holding it, gets its minute
    // before idle closing (a print is starting).
    void prolongeFenetreActive();
    TDateTime momentFermeture() const { return m_momentFermeture; }
    // The board tells its state; the reminder label follows.
    void setEtatPlanning(bool modifie, bool simulation);
    void tickPlanningModifie();
    QLabel* labelPostePlanif() const { return m_labelPoste; }
    QLabel* labelPlanningModifie() const { return m_labelModifie; }
    bool fermetureForceeDemandee() const { return m_fermetureForcee; }

    // Closes the other windows, last opened first; false when one refused.
    bool fermeToutes();
    // Frees the data windows (before the session closes, at the end).
    void libereFenetres();
    bool redemarrageDemande() const { return m_redemarrer; }

public Q_SLOTS:
    void fermetureForcee();
    void actualiseDroits();
    void actualiseVerrou();

Q_SIGNALS:
    // The options were applied (the board re-reads them).
    void optionsAppliquees();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Entree {
        QString cle;
        std::function<saisie::TFormBase*()> fabrique;
        QPointer<saisie::TFormBase> instance;
    };
    void construitMenus();
    QMenu* menu(const QStringList& chemin);
    void ouvreOptions();
    void changeUtilisateur();

    TParametres& m_parametres;
    Tdm5& m_dm;
    rapports::TdmRapport* m_rapports = nullptr;
    saisie::InterfaceGestion& m_interface;
    Horloge& m_horloge;
    int m_minutes;
    QHash<QString, QAction*> m_actions;
    QHash<QString, Entree> m_entrees;  // by key
    QHash<QString, QMenu*> m_menus;
    QLabel* m_labelPoste = nullptr;
    QLabel* m_labelModifie = nullptr;
    QTimer m_timerFermeture;
    QTimer m_timerPlanningModifie;
    TDateTime m_momentFermeture = 0;
    bool m_fermetureForcee = false;
    bool m_redemarrer = false;
    bool m_dansFermeture = false;
    bool m_premierAffichage = true;
    bool m_planningModifie = false;
    bool m_simulation = false;
    int m_clignotement = 0;
    quint32 m_dernierRappel = 0;
    QPoint m_derniereSouris;
};

}  // namespace velt::planning
