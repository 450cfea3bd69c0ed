#pragma once

#include "of.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velt {
class TParametres;
}

namespace velt::db {
class Connexion;
}

namespace velt::saisie {
class InterfaceGestion;
class TEditEntier;
}  // namespace velt::saisie

namespace velt::planning {

// A subcontracted order's state as the planner declares it.
enum class EtatSousTraitance { NonDebute, EnCours, Termine };
EtatSousTraitance EtatSousTraitanceDe(int etatOF);
const char* TexteEtatSousTraitance(EtatSousTraitance etat);

// What a subcontractor said of an order, applied to it: its state, the
// quantity made, and its dates drawn back to now when it ran or ended.
void AppliqueSousTraitance(TUnOfKTR& of, EtatSousTraitance etat, double quantite, Instant maintenant);

// What the dialog changed on its copy of an order (`avant` the order as it
// opened, `apres` as it closed), given to the order itself.
void AppliqueModification(TUnOfKTR& of, const TUnOfKTR& avant, const TUnOfKTR& apres);

// One of an order's tools as the list holds it: "C_OUTIL=REF=MULTI_OF=C_OUTIL_LIE|OBSERVATION".
struct OutilOF {
    int cle = 0;
    QString reference;
    QString multiOF;
    QString outilLie;
    QString observation;
    QString entree() const;
    QString texte() const;
};

// "Modification des données de l'OF": the rate coefficient of one order of the
// board, its tool, and for a subcontractor's line what the subcontractor said.
class TFormModifOF : public QDialog {
    Q_OBJECT
public:
    // The dialog's answer: changed, cancelled, or "Détail" (show it in the
    // order window).
    enum Resultat { Annule = QDialog::Rejected, Modifie = QDialog::Accepted, Detail = 2 };
    struct Contexte {
        QString libelleLigne;
        bool sousTraitant = false;
        // Another order is in production on the same subcontractor's line.
        std::function<bool()> autreEnCours;
        std::function<Instant()> maintenant;
        // The settings of the mandatory fields' colour (none: the default).
        TParametres* parametres = nullptr;
    };

    TFormModifOF(TUnOfKTR& of, Contexte contexte, db::Connexion& connexion, saisie::InterfaceGestion& interface,
                 QWidget* parent = nullptr);
    ~TFormModifOF() override;

    QLineEdit* coefficient() const { return m_coefficient; }
    QLabel* cadenceCalculee() const { return m_calculee; }
    QLabel* cadenceTheorique() const { return m_theorique; }
    QListWidget* outils() const { return m_outils; }
    QGroupBox* panneauOutils() const { return m_panneauOutils; }
    QGroupBox* panneauSousTraitance() const { return m_panneauSst; }
    QComboBox* etat() const { return m_etat; }
    saisie::TEditEntier* quantite() const { return m_quantite; }
    QPushButton* boutonDetail() const { return m_detail; }
    const QList<OutilOF>& listeOutils() const { return m_listeOutils; }
    // "Valider": the checks, then the order changed; false (with the message) when refused.
    bool valide();
    // The computed rate, as the field shows it (rate x percent / 100, rounded).
    static long long CadenceCalculee(double cadence, double pourcent);

private:
    void chargeOutils(db::Connexion& connexion);
    void recalcule();
    void actualiseSousTraitance();

    TUnOfKTR& m_of;
    Contexte m_contexte;
    saisie::InterfaceGestion& m_interface;
    QLineEdit* m_coefficient = nullptr;
    QLabel* m_theorique = nullptr;
    QLabel* m_calculee = nullptr;
    QGroupBox* m_panneauOutils = nullptr;
    QListWidget* m_outils = nullptr;
    QGroupBox* m_panneauSst = nullptr;
    QComboBox* m_etat = nullptr;
    saisie::TEditEntier* m_quantite = nullptr;
    QPushButton* m_detail = nullptr;
    QList<OutilOF> m_listeOutils;
};

}  // namespace velt::planning
