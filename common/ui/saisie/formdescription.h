#pragma once

#include "saisie/description.h"
#include "ui/saisie/formbase.h"

#include <QComboBox>
#include <QHash>

#include <functional>
#include <memory>

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace velt::db {
class Connexion;
class DataSet;
}  // namespace velt::db

namespace velt::saisie {

class BarreGestion2;
class InterfaceGestion;
class LiaisonChamps;
class TChampsObligatoires;
class TDBGestion2;
class TDBGridPlus;
class TMaJauge;

// The (key, label) rows of a look-up's statement.
QList<QPair<QVariant, QString>> LitLignesRecherche(db::Connexion& connexion, const QString& sql);

// A look-up list that reads its rows when the user opens it: a list over a
// large table costs nothing until it is needed. Until then it holds only the
// record's own value, whose label it reads alone.
class TListeRecherche : public QComboBox {
    Q_OBJECT
public:
    using Lignes = QList<QPair<QVariant, QString>>;
    TListeRecherche(std::function<Lignes()> lignes, std::function<QString(const QVariant&)> libelle, bool vide,
                    QWidget* parent = nullptr);
    // Reads every row (again); keeps the value shown.
    void charge();
    bool chargee() const { return m_chargee; }
    // The rows read again at the next opening (their table changed).
    void perime();
    // Another source of rows (the record's own choices); read at the next opening.
    void setLignes(std::function<Lignes()> lignes);
    // Makes sure the value has its item, so that it can be shown.
    void assure(const QVariant& valeur);
    void showPopup() override;
    // Told of a database error while the rows are read.
    std::function<void(const QString&)> surErreur;

private:
    std::function<Lignes()> m_lignes;
    std::function<QString(const QVariant&)> m_libelle;
    bool m_vide;
    bool m_chargee = false;
};

// A master-data window made from its description: the list page and the
// "Modification" page, the navigator and its bar, the look-ups with their jump
// buttons, the colour fields, the workshop filter, the mandatory fields, the
// key allocation, the refusal of a delete that something still needs, and the
// database's alerts (its own write's echo ignored). A window of its own adds
// only what is its own.
class TFormDescription : public TFormBase {
    Q_OBJECT
public:
    struct Services {
        db::Connexion* connexion = nullptr;
        InterfaceGestion* interface = nullptr;
        // A new key from a table's generator; -1 when none could be taken.
        std::function<qint64(const QString& table)> nouvelleCle;
        // Opens another window on a record (a jump button); empty: no jumps.
        std::function<void(const QString& fenetre, const QVariant& cle)> ouvreFenetre;
        // Whether the user may open a window (the jump buttons follow it).
        std::function<bool(const QString& fenetre)> peutOuvrir;
        // Opens a machine's calendar window ("FormCalendrier", "FormCalendrierSpecif").
        std::function<void(const QString& fenetre, int poste, int atelier, const QString& libelle)> ouvreCalendrier;
        // Prints the window (its report, or its list); empty: no printing.
        std::function<void(TFormDescription& fenetre)> imprime;
    };

    TFormDescription(TParametres& parametres, DescriptionFenetre description, Services services,
                     QWidget* parent = nullptr);
    ~TFormDescription() override;

    const DescriptionFenetre& description() const { return m_description; }
    // Opens the dataset and the look-ups when they are closed.
    void ouvre();
    // Shows a record on the "Modification" page (a jump from another window).
    void montreCle(const QVariant& cle);
    bool appliqueDroits(TDroitsFenetres& droits) override;
    // Its list as it stands (filter, order).
    QString DataSetAExporter() const override;

    TDBGestion2& gestion() const { return *m_gestion; }
    db::DataSet& dataset() const { return *m_dataset; }
    TDBGridPlus& grille() const { return *m_grille; }
    BarreGestion2& barre() const { return *m_barre; }
    TChampsObligatoires& obligatoires() const { return *m_obligatoires; }
    QTabWidget& onglets() const { return *m_onglets; }
    QWidget* controle(const QString& champ) const { return m_controles.value(champ.toUpper()); }
    QLineEdit* champ(const QString& champ) const;
    TListeRecherche* liste(const QString& champ) const;
    QToolButton* saut(const QString& champ) const { return m_sauts.value(champ.toUpper()); }
    QPushButton* boutonImprimer() const { return m_imprimer; }
    QCheckBox* filtreActif() const { return m_filtreActif; }
    TListeRecherche* filtreValeur() const { return m_filtreValeur; }
    // A colour chosen for a colour field (what the colour dialog gives).
    bool choisitCouleur(const QString& champ, qint32 couleur);
    // The "Imprimer" button: the window's report through the print service.
    void imprime();
    // Applies the list's filter as the check box and the combo say.
    void appliqueFiltre();
    // Reacts to a database alert as the main window forwards it.
    void surAlerte(const QString& evenement);
    int rafraichissements() const { return m_rafraichissements; }

protected:
    // Hidden, the window lets go of its list (no cursor held for nothing);
    // shown again, it reads it again and comes back to the same record.
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

public:
    const Services& services() const { return m_services; }

protected:
    // The form's layout, for the rows a window adds of its own.
    QFormLayout* formulaire() const { return m_formulaire; }
    QWidget* pageModification() const { return m_pageModification; }
    LiaisonChamps& liaison() const { return *m_liaison; }
    // Runs before a write of the record (after the mandatory and key checks);
    // false refuses it.
    virtual bool avantEcriture() { return true; }
    // A record written (insert or modification).
    virtual void apresEcriture() {}
    // Runs before anything else of a delete; false refuses it (the window says why).
    virtual bool peutSupprimer() { return true; }
    // The record shown changed (not while it is edited).
    virtual void enregistrementChange() {}
    bool enEcriture() const;
    // Runs what an event of the window asks of the database; a refusal or a
    // lost connection is told, never thrown out of the event (false then).
    bool protege(const std::function<void()>& action);

private:
    void construit();
    QWidget* construitListe();
    QWidget* construitFormulaire();
    QWidget* construitControle(const ColonneFenetre& colonne, QWidget* parent);
    QWidget* construitBas();
    void decritDataset();
    void assureRecherches();
    void afficheCouleurs();
    bool avantValidation();
    bool avantSuppression();
    void actualiseSauts();
    void positionChange();

    DescriptionFenetre m_description;
    Services m_services;
    std::unique_ptr<db::DataSet> m_dataset;
    std::unique_ptr<TDBGestion2> m_gestion;
    QTabWidget* m_onglets = nullptr;
    QWidget* m_pageModification = nullptr;
    QFormLayout* m_formulaire = nullptr;
    TDBGridPlus* m_grille = nullptr;
    BarreGestion2* m_barre = nullptr;
    LiaisonChamps* m_liaison = nullptr;
    TChampsObligatoires* m_obligatoires = nullptr;
    TMaJauge* m_jauge = nullptr;
    QLabel* m_position = nullptr;
    QPushButton* m_imprimer = nullptr;
    QCheckBox* m_filtreActif = nullptr;
    TListeRecherche* m_filtreValeur = nullptr;
    QHash<QString, QWidget*> m_controles;
    QHash<QString, QToolButton*> m_sauts;
    bool m_echoAttendu = false;
    bool m_rafraichissement = false;
    bool m_cleGeneree = false;  // the record's key was taken from the generator for this write
    QVariant m_cleAuMasquage;   // the record shown when the window was hidden
    int m_rafraichissements = 0;
};

}  // namespace velt::saisie
