#pragma once

#include "masterdata/referentiel.h"

#include <QList>
#include <QVariant>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace velt::db {
class DataSet;
}

namespace velt::saisie {
class BarreGestion2;
class LiaisonChamps;
class TChampsObligatoires;
class TDBGestion2;
class TDBGridPlus;
}  // namespace velt::saisie

namespace velt::planning {

// The window's description: the article's own fields.
const saisie::DescriptionFenetre& DescriptionArticle();

// Articles and their routings. The article is a reference window; its steps
// are edited in memory under a second navigator and written when the article
// is saved, never while an order of the article is not ended.
class TFormArticle : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormArticle";
    TFormArticle(TParametres& parametres, const ServicesFenetre& services, QWidget* parent = nullptr);
    ~TFormArticle() override;

    bool appliqueDroits(saisie::TDroitsFenetres& droits) override;

    saisie::TDBGestion2& gestionGamme() const { return *m_gestionGamme; }
    db::DataSet& gamme() const { return *m_gamme; }
    saisie::TDBGridPlus& grilleGamme() const { return *m_grilleGamme; }
    QComboBox* listeOperations() const { return m_operations; }
    QComboBox* listeGroupes() const { return m_groupes; }
    QPushButton* boutonMoins() const { return m_moins; }
    QPushButton* boutonPlus() const { return m_plus; }
    QLabel* uniteCadence() const { return m_uniteCadence; }
    QLabel* libellePieces() const { return m_libellePieces; }
    bool gammeModifiee() const { return m_modifiee; }
    const QList<QVariant>& gammesSupprimees() const { return m_supprimees; }
    // Chooses an operation or a group for the current step, as the lists do.
    bool choisit(QComboBox* liste, const QVariant& cle);

Q_SIGNALS:
    // A routing was written: the planning board refreshes.
    void gammeEcrite();

protected:
    bool avantEcriture() override;
    void apresEcriture() override;
    void enregistrementChange() override;
    bool peutSupprimer() override;

private:
    void construitGamme();
    void chargeListes();
    void chargeGamme();
    void remplitGamme(const QList<QVariantList>& lignes);
    bool gardeGamme();
    // An order of the article not ended yet (said to the user): its routing is fixed.
    bool ofEnCours();
    bool avantValidationEtape();
    void apresValidationEtape();
    void decale(int pas);
    void unites();
    QVariantList ligneCourante() const;
    // The memory's rows made what a reopening of it gives (after a delete, after keys were given).
    void resynchronise();

    std::unique_ptr<db::DataSet> m_gamme;
    std::unique_ptr<saisie::TDBGestion2> m_gestionGamme;
    saisie::TDBGridPlus* m_grilleGamme = nullptr;
    saisie::BarreGestion2* m_barreGamme = nullptr;
    saisie::LiaisonChamps* m_liaisonGamme = nullptr;
    saisie::TChampsObligatoires* m_obligatoiresGamme = nullptr;
    QWidget* m_cadreGamme = nullptr;
    QComboBox* m_operations = nullptr;
    QComboBox* m_groupes = nullptr;
    QPushButton* m_moins = nullptr;
    QPushButton* m_plus = nullptr;
    QLabel* m_uniteCadence = nullptr;
    QLabel* m_libellePieces = nullptr;
    QList<QVariant> m_supprimees;
    QVariant m_articleGamme;  // the article whose routing is in memory
    bool m_modifiee = false;
    bool m_duplication = false;
    bool m_chargement = false;
};

}  // namespace velt::planning
