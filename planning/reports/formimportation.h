#pragma once

#include "importation.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;

namespace velt {
class TParametres;
}
namespace velt::db {
class Connexion;
}

namespace velt::rapports {

// "Importation": a file of one of the five kinds through its procedure. The
// window stays open on a refusal; a done import keeps the file's name for the
// next time.
class TFormImportation : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormImportation";
    TFormImportation(TParametres& parametres, db::Connexion& connexion, QWidget* parent = nullptr);

    // The kind (0 to 4): the label's word and the last file of that kind.
    void setGenre(int genre);
    int genre() const { return m_genre; }
    QLabel* libelle() const { return m_libelle; }
    QLineEdit* fichier() const { return m_fichier; }
    // "Valider": true when the import is done (the window then closes).
    bool valide();

    // The questions and messages (default: the message boxes).
    std::function<bool(const QString&)> question;
    std::function<void(const QString&)> information;
    std::function<void(const QString&)> erreur;

private:
    void parcourt();

    TParametres& m_parametres;
    db::Connexion& m_connexion;
    int m_genre = -1;
    QLabel* m_libelle = nullptr;
    QLineEdit* m_fichier = nullptr;
};

}  // namespace velt::rapports
