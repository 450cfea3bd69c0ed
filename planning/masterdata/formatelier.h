#pragma once

#include "ui/saisie/formbase.h"

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QSplitter;

namespace velt::db {
class Connexion;
class DataSet;
}  // namespace velt::db

namespace velt::saisie {
class BarreGestion2;
class InterfaceGestion;
class LiaisonChamps;
class TChampsObligatoires;
class TDBEditEntier;
class TDBGestion2;
class TDBGridPlus;
class TDroitsFenetres;
class TMaJauge;
}  // namespace velt::saisie

namespace velt::planning {

// The workshops: the list, the record's fields, and the navigator. Its shape
// (dataset, bar, grid, bound fields, mandatory marker, rights) is the one every
// master-data window follows.
class TFormAtelier : public saisie::TFormBase {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormAtelier";

    // `nouvelleCle` gives a new key of a table (the session's generators).
    TFormAtelier(TParametres& parametres, db::Connexion& connexion, saisie::InterfaceGestion& interface,
                 std::function<qint64(const QString&)> nouvelleCle, QWidget* parent = nullptr);
    ~TFormAtelier() override;

    // Applies the user's rights; false when the window may not be opened.
    void ouvre();

    saisie::TDBGestion2& gestion() const { return *m_gestion; }
    db::DataSet& dataset() const { return *m_dataset; }
    saisie::TDBGridPlus& grille() const { return *m_grille; }
    saisie::BarreGestion2& barre() const { return *m_barre; }
    saisie::TChampsObligatoires& obligatoires() const { return *m_obligatoires; }
    QLineEdit* champ(const QString& nom) const;

private:
    void construit();
    bool avantValidation();

    db::Connexion& m_connexion;
    saisie::InterfaceGestion& m_interface;
    std::function<qint64(const QString&)> m_nouvelleCle;
    std::unique_ptr<db::DataSet> m_dataset;
    std::unique_ptr<saisie::TDBGestion2> m_gestion;
    saisie::TDBGridPlus* m_grille = nullptr;
    saisie::BarreGestion2* m_barre = nullptr;
    saisie::LiaisonChamps* m_liaison = nullptr;
    saisie::TChampsObligatoires* m_obligatoires = nullptr;
    saisie::TMaJauge* m_jauge = nullptr;
    QLabel* m_position = nullptr;
};

}  // namespace velt::planning
