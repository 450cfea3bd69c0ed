#pragma once

#include "core/dates.h"
#include "declarationsterminal.h"
#include "trame.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace velt::calendriers {
class TComboDateHeure;
}
namespace velt::scenarios {
class TInfoLigneKTR;
}

namespace velt::terminal {

class TCustomSocketInterface;
class TFormModifManuel;

// Shop-floor sizes: fingers in gloves, read from a step back.
constexpr int kHauteurCible = 48;

// The line summary shown at the top of each declaration.
class TCadreInfoMachine : public QFrame {
    Q_OBJECT
public:
    explicit TCadreInfoMachine(QWidget* parent = nullptr);
    void rafraichit(const scenarios::TInfoLigneKTR& ligne, const QString& libelleEtat);
    QString valeur(const QString& nom) const;

private:
    QLabel* ajoute(const QString& nom, const QString& libelle, int rangee, int colonne);
    QGridLayout* m_grille;
    QMap<QString, QLabel*> m_valeurs;
    QMap<QString, QLabel*> m_libelles;
};

// "Maintenant" or a date and time of the operator's choice.
class TCadreChoixDate : public QFrame {
    Q_OBJECT
public:
    TCadreChoixDate(const QString& legende, TDateTime dernierEvt, const QDateTime& maintenant,
                    QWidget* parent = nullptr);
    bool specifique() const;
    void choisitSpecifique(const QDateTime& instant);
    // 0 for "now", else the chosen instant in days.
    TDateTime date() const;
    QDateTime dateChoisie() const;
    calendriers::TComboDateHeure* champ() const { return m_champ; }
    QRadioButton* boutonMaintenant() const { return m_maintenant; }
    QRadioButton* boutonSpecifique() const { return m_specifique; }
    QString auPlusTot() const;

private:
    QRadioButton* m_maintenant;
    QRadioButton* m_specifique;
    calendriers::TComboDateHeure* m_champ;
    QLabel* m_auPlusTot;
};

// Big keys that type into the field last touched, so the usual declarations
// need no keyboard.
class TPaveNumerique : public QFrame {
    Q_OBJECT
public:
    explicit TPaveNumerique(bool decimal, QWidget* parent = nullptr);
    void ajouteCible(QLineEdit* champ);
    QLineEdit* cible() const { return m_cible; }
    QPushButton* touche(const QString& texte) const;

protected:
    bool eventFilter(QObject* objet, QEvent* event) override;

private:
    void frappe(const QString& touche);
    QLineEdit* m_cible = nullptr;
    QList<QPushButton*> m_touches;
};

// What every declaration dialog shares: the line summary, the date choice, the
// checks of Valider, the send.
class TDialogueDeclaration : public QDialog {
    Q_OBJECT
public:
    TDialogueDeclaration(TFormModifManuel& modif, const QString& titre);
    void valider();
    QPushButton* boutonValider() const { return m_valider; }
    QPushButton* boutonAnnuler() const { return m_annuler; }
    TCadreChoixDate* choixDate() const { return m_choix; }
    TCadreInfoMachine* infoMachine() const { return m_info; }

protected:
    enum class Issue { Refuse, Envoie, SansEnvoi };
    // Checks the input and writes the scenario.
    virtual Issue prepare() = 0;
    bool dateValide();
    TDateTime date() const;
    void ajouteChoixDate(const QString& legende);
    void erreur(const QString& texte) const;
    bool question(const QString& texte) const;
    const scenarios::TInfoLigneKTR* ligne() const;
    plc::TUnScenario& scenario() const;
    QPushButton* grandBouton(const QString& texte);
    void termine();

    TFormModifManuel& m_modif;
    QVBoxLayout* m_corps;
    TCadreInfoMachine* m_info;
    TCadreChoixDate* m_choix = nullptr;
    QPushButton* m_valider;
    QPushButton* m_annuler;
};

class TFormDebutOF : public TDialogueDeclaration {
    Q_OBJECT
public:
    explicit TFormDebutOF(TFormModifManuel& modif);
    void chargeListe();
    QListWidget* liste() const { return m_liste; }
    QCheckBox* preparation() const { return m_preparation; }
    QCheckBox* production() const { return m_production; }

protected:
    Issue prepare() override;
    // Closing waits for the list: the query runs in an event loop.
    void reject() override;

private:
    static constexpr int kRoleNumeroOF = Qt::UserRole + 1;
    static constexpr int kRoleOperation = Qt::UserRole + 2;
    // What the start names: the order's number, or "#" and the key of a part.
    static constexpr int kRoleCode = Qt::UserRole + 3;
    int etatDemande() const;
    bool m_chargement = false;
    QListWidget* m_liste = nullptr;
    QCheckBox* m_preparation;
    QCheckBox* m_production;
    bool m_avecOF;
};

class TFormFinOF : public TDialogueDeclaration {
    Q_OBJECT
public:
    explicit TFormFinOF(TFormModifManuel& modif);

protected:
    Issue prepare() override;
};

class TFormEtatMachine : public TDialogueDeclaration {
    Q_OBJECT
public:
    explicit TFormEtatMachine(TFormModifManuel& modif);
    QList<QPushButton*> boutonsEtats() const;
    QPushButton* boutonEtat(int code) const;

protected:
    Issue prepare() override;

private:
    QButtonGroup* m_etats;
};

// Quantity and scrap: an addition and the total it gives, linked both ways.
class TDialogueAjout : public TDialogueDeclaration {
    Q_OBJECT
public:
    struct Textes {
        QString titre, ajout, totalNegatif, ajoutNul, tropGrand, suppression;
    };
    // `valeur`: what the line holds (pieces made, scrap), read when the dialog
    // opens and again at Valider.
    TDialogueAjout(TFormModifManuel& modif, const Textes& textes,
                   std::function<int(const scenarios::TInfoLigneKTR&)> valeur, bool cartons);
    QLineEdit* ajout() const { return m_ajout; }
    QLineEdit* total() const { return m_total; }
    QLabel* cartonsAjout() const { return m_cartonsAjout; }
    QLabel* cartonsTotal() const { return m_cartonsTotal; }
    TPaveNumerique* pave() const { return m_pave; }

protected:
    Issue prepare() override;
    // `base`: what the line held when the addition was made.
    virtual void ecrit(quint32 total, quint32 base) = 0;

private:
    void ajoutModifie();
    void totalModifie();
    void cartons();

    Textes m_textes;
    std::function<int(const scenarios::TInfoLigneKTR&)> m_valeur;
    qint64 m_depart = 0;
    int m_of = 0;
    QLineEdit* m_ajout;
    QLineEdit* m_total;
    QLabel* m_cartonsAjout = nullptr;
    QLabel* m_cartonsTotal = nullptr;
    TPaveNumerique* m_pave;
    bool m_lie = false;
};

class TFormModifQteProd : public TDialogueAjout {
    Q_OBJECT
public:
    explicit TFormModifQteProd(TFormModifManuel& modif);

protected:
    void ecrit(quint32 total, quint32 base) override;
};

class TFormModifRebut : public TDialogueAjout {
    Q_OBJECT
public:
    explicit TFormModifRebut(TFormModifManuel& modif);

protected:
    void ecrit(quint32 total, quint32 base) override;
};

class TFormModifPersonnel : public TDialogueDeclaration {
    Q_OBJECT
public:
    explicit TFormModifPersonnel(TFormModifManuel& modif);
    QLineEdit* nombre() const { return m_nombre; }

protected:
    Issue prepare() override;

private:
    QLineEdit* m_nombre;
};

// The OF modification window of one line: six declarations, the neighbouring
// lines, and the server's answer to the last declaration.
class TFormModifManuel : public QDialog {
    Q_OBJECT
public:
    enum Action { FinOF, DebutOF, Production, Rebut, Personnes, Etat, NbActions };
    static constexpr int kAttenteResultatMs = 1500;

    explicit TFormModifManuel(TCustomSocketInterface& client, QWidget* parent = nullptr);

    // False (with the message) while the server backs the database up.
    bool montre(int poste);
    int poste() const { return m_poste; }
    void precedent();
    void suivant();
    void recalcule();
    // Opens one declaration; it stays open until validated or cancelled.
    TDialogueDeclaration* ouvre(Action action);
    TDialogueDeclaration* dialogue() const { return m_dialogue; }
    QPushButton* bouton(Action action) const { return m_boutons[action]; }
    QString dernierResultat() const;
    bool attendResultat() const { return m_attente.isActive(); }

    TCustomSocketInterface& client() const { return m_client; }
    plc::TUnScenario& scenario() { return m_scenario; }
    // Message boxes and the clock, replaced by tests.
    std::function<void(const QString&)> erreur;
    std::function<bool(const QString&)> question;
    std::function<QDateTime()> maintenant = [] { return QDateTime::currentDateTime(); };
    // Called on each new declaration dialog before it shows.
    std::function<void(TDialogueDeclaration*)> surDialogue;

private:
    void afficheTitre();
    void declarationEnvoyee();
    void resultat(bool ok, const QString& texte);

    TCustomSocketInterface& m_client;
    plc::TUnScenario m_scenario;
    int m_poste = -1;
    int m_posteDeclaration = -1;
    QLabel* m_titre;
    QLabel* m_resultat;
    QPushButton* m_boutons[NbActions]{};
    QPointer<TDialogueDeclaration> m_dialogue;
    QTimer m_attente;
};

}  // namespace velt::terminal
