#pragma once

#include "saisie/grille.h"

#include <QColor>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <functional>

namespace velt {
class Horloge;
class TParametres;
}  // namespace velt

namespace velt::db {
class DataSet;
class ModeleDataset;
}  // namespace velt::db

namespace velt::saisie {

class TDBGestion2;
class InterfaceGestion;

// The grid of every list: the window's main dataset through its item model,
// sorted by the server when a title is clicked (the statement's ORDER BY is
// rewritten, so a sort of a large table reads only its first block), searched
// by typing, coloured from the user's settings, and laid out as the user left it.
class TDBGridPlus : public QTableView {
    Q_OBJECT
public:
    TDBGridPlus(TDBGestion2& gestion, InterfaceGestion& interface, QWidget* parent = nullptr);
    ~TDBGridPlus() override;

    db::ModeleDataset* modele() const { return m_modele; }
    db::DataSet* dataset() const;
    bool enEdition() const { return state() == QAbstractItemView::EditingState; }

    // Index of the sort column in the dataset's fields; -1 none.
    int ColonneTri() const { return m_colonneTri; }
    bool TriCroissant() const { return m_croissant; }
    QColor Couleur1() const { return m_couleur1; }
    QColor Couleur2() const { return m_couleur2; }
    bool CouleurVerticale() const { return m_verticale; }
    void setCouleurs(const QColor& c1, const QColor& c2, bool verticale);
    // Colours from the user's settings ("Init": "GridCouleur1", "GridCouleur2",
    // "GridHorizontale").
    void litCouleurs(TParametres& parametres);

    // The window adds secondary sort keys (gets the sort text, returns more).
    std::function<QString(const QString&)> OnOrderByPlus;
    // The window sorts itself instead (the title click is only reported).
    std::function<void(int colonne)> OnTitleClick;

    // A click on a column's title: the sort of Part of the grid's rules.
    void clicTitre(int colonne);
    // The SQL expression the sort column sorts by; empty without one.
    QString expressionTri() const;
    DemandeTri demandeTri() const;

    // The incremental search: the clock gives the ticks; the timer (or a test)
    // runs the search when due.
    void setHorloge(Horloge* horloge) { m_horloge = horloge; }
    void rechercheDue();
    const RechercheIncrementale& recherche() const { return m_recherche; }
    bool rechercheProgrammee() const { return m_minuterie.isActive(); }

    // The column layout kept in the window's section.
    void RestaureDisposition(TParametres& parametres, const QString& section);
    void SauveDisposition(TParametres& parametres, const QString& section) const;
    // Column titles with the currency symbol and field names in lower case.
    void appliqueTitres();
    // Fields the window reads but the list never shows, whatever the layout kept.
    void setChampsMasques(const QStringList& champs);

Q_SIGNALS:
    void OnRecherche(bool bDebut, bool bTrouve);
    void triChange(int colonne, bool croissant);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void currentChanged(const QModelIndex& courant, const QModelIndex& precedent) override;
    void closeEditor(QWidget* editeur, QAbstractItemDelegate::EndEditHint indication) override;

private:
    void appliqueTri(int colonne, bool croissant, bool depuisReglages);
    void appliqueMasques();
    void montreTri();
    // Closes a cell editor, keeping what it holds or not.
    void termineEdition(bool garder);
    void suitDataset();
    quint32 tick() const;

    TDBGestion2& m_gestion;
    InterfaceGestion& m_interface;
    db::ModeleDataset* m_modele = nullptr;
    Horloge* m_horloge = nullptr;
    int m_colonneTri = -1;
    bool m_croissant = true;
    QColor m_couleur1;
    QColor m_couleur2;
    bool m_verticale = true;
    RechercheIncrementale m_recherche;
    QTimer m_minuterie;
    bool m_synchronise = false;
    TParametres* m_parametres = nullptr;
    QString m_section;
    bool m_dispositionEnAttente = false;
    QStringList m_masques;
};

// The ORDER BY clause for the grid's sort column ([bdd02] for a calculated one).
QString FiltreColonneTri(const TDBGridPlus& grille, const QString& prefixe, InterfaceGestion& interface);

}  // namespace velt::saisie
