#pragma once

#include "exportation.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace velt {
class TParametres;
}
namespace velt::db {
class Connexion;
}
namespace velt::saisie {
class TFormBase;
}

namespace velt::rapports {

// A query's fields, and its rows when asked (binary and memo fields left out).
TableExport LitTableExport(db::Connexion& connexion, const QString& sql, bool avecLignes);

// "Exportation": the rows of an open data window (or a report window's
// queries) to a delimited text file, in three pages: the window, the fields
// and their order, the file and its form.
class TFormExportation : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormExportation";
    TFormExportation(TParametres& parametres, db::Connexion& connexion, QWidget* parent = nullptr);
    ~TFormExportation() override;

    int page() const;  // 1 to 3
    void suivant();
    void precedent();
    // "Terminer": writes the file; true when written.
    bool termine();
    // The window list, rebuilt from the open data windows.
    void rechargeFenetres();
    QListWidget* fenetres() const { return m_fenetres; }
    QListWidget* champs() const { return m_champs; }
    QLineEdit* separateur() const { return m_separateur; }
    QLineEdit* encadrement() const { return m_encadrement; }
    QLineEdit* fichier() const { return m_fichier; }
    QCheckBox* entete() const { return m_entete; }
    QCheckBox* ouvrir() const { return m_ouvrir; }
    QPushButton* boutonPrecedent() const { return m_precedent; }
    QPushButton* boutonSuivant() const { return m_suivant; }
    QPushButton* boutonTerminer() const { return m_terminer; }
    void monte();
    void descend();

    std::function<void(const QString&)> message;  // default: the message boxes
    std::function<void(const QString&)> erreur;
    // Hands the file to the system (default: the desktop's opener); false refused.
    std::function<bool(const QString&)> ouvreFichier;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void construitChamps();
    void actualise();
    void sauve();
    QList<saisie::TFormBase*> candidates(QList<QStringList>* requetes = nullptr) const;

    TParametres& m_parametres;
    db::Connexion& m_connexion;
    QStackedWidget* m_pages = nullptr;
    QListWidget* m_fenetres = nullptr;
    QListWidget* m_champs = nullptr;
    QToolButton* m_haut = nullptr;
    QToolButton* m_bas = nullptr;
    QLineEdit* m_separateur = nullptr;
    QLineEdit* m_encadrement = nullptr;
    QLineEdit* m_fichier = nullptr;
    QCheckBox* m_entete = nullptr;
    QCheckBox* m_ouvrir = nullptr;
    QPushButton* m_precedent = nullptr;
    QPushButton* m_suivant = nullptr;
    QPushButton* m_terminer = nullptr;
    QPushButton* m_annuler = nullptr;
    bool m_ecriture = false;  // the file is being written
    QStringList m_requetes;   // the chosen window's queries
    QString m_choisie;        // its caption
    bool m_seule = false;     // one window only: the wizard starts on page 2
};

}  // namespace velt::rapports
