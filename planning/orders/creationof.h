#pragma once

#include <QDialog>
#include <QList>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace velt {
class TParametres;
}

namespace velt::db {
class Connexion;
}

namespace velt::saisie {
class InterfaceGestion;
class TChampsObligatoires;
class TEditEntier;
}  // namespace velt::saisie

namespace velt::planning {

// What the creation procedure answered.
enum class ResultatCreationOF { Cree, Existe, Refuse };
ResultatCreationOF ResultatCreation(int code);

// "Création d'un OF": a number, a due date and a quantity for an article of a
// family, made of the routing steps ticked; one order per step.
class TFormCreationOF : public QDialog {
    Q_OBJECT
public:
    TFormCreationOF(db::Connexion& connexion, saisie::InterfaceGestion& interface, TParametres& parametres,
                    QWidget* parent = nullptr);
    ~TFormCreationOF() override;

    // The key of the order created (the first step's); nothing until then.
    std::optional<int> cleCreee() const { return m_cle; }

    QLineEdit* numero() const { return m_numero; }
    QDateEdit* echeance() const { return m_echeance; }
    saisie::TEditEntier* quantite() const { return m_quantite; }
    QComboBox* familles() const { return m_familles; }
    QComboBox* articles() const { return m_articles; }
    const QList<QCheckBox*>& etapes() const { return m_etapes; }
    QLabel* sansGamme() const { return m_sansGamme; }
    // Chooses a family (by key) as the list does; false when unknown.
    bool choisitFamille(int famille);
    bool choisitArticle(int article);
    // The chosen steps' keys joined by "|", in the screen's order.
    QString etapesChoisies() const;
    // "Valider": the checks, then the procedure; true when the order was created.
    bool valide();
    // Calls made to the procedure (the tests check that a refusal calls nothing).
    int appels() const { return m_appels; }

private:
    void chargeFamilles();
    void chargeArticles();
    void chargeEtapes();

    db::Connexion& m_connexion;
    saisie::InterfaceGestion& m_interface;
    QLineEdit* m_numero = nullptr;
    QDateEdit* m_echeance = nullptr;
    saisie::TEditEntier* m_quantite = nullptr;
    QComboBox* m_familles = nullptr;
    QComboBox* m_articles = nullptr;
    QGroupBox* m_groupe = nullptr;
    QVBoxLayout* m_listeEtapes = nullptr;
    QLabel* m_sansGamme = nullptr;
    QList<QCheckBox*> m_etapes;
    saisie::TChampsObligatoires* m_obligatoires = nullptr;
    std::optional<int> m_cle;
    int m_appels = 0;
};

}  // namespace velt::planning
