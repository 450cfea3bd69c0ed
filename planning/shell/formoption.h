#pragma once

#include <QDialog>
#include <QHash>

#include <functional>

class QCheckBox;
class QFormLayout;
class QFontComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velt {
class TParametres;
}

namespace velt::planning {

// The options of the planning display and the colour of mandatory fields.
class TFormOption : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormOption";

    explicit TFormOption(TParametres& parametres, QWidget* parent = nullptr);

    // Every control from its setting (a missing one written with its default).
    void charge();
    // Writes the settings; false (with the message) when a colour is not a number.
    bool applique();

    QLineEdit* champCouleur(const QString& reglage) const { return m_couleurs.value(reglage); }
    QPushButton* boutonValider() const { return m_valider; }
    QPushButton* boutonAppliquer() const { return m_appliquer; }
    QCheckBox* caseSoldes() const { return m_soldes; }
    // Chooses a colour as the chooser would hand it back.
    void choisitCouleur(const QString& reglage, qint32 couleur);

    // Told after an apply: whether the ended-orders choice changed.
    std::function<void(bool soldesChange)> surApplique;
    // The message boxes (tests record them).
    std::function<void(const QString&)> message;

private:
    void ajouteCouleur(QFormLayout* disposition, const QString& libelle, const QString& reglage);
    void peint(QLineEdit* champ);
    void modifie();

    TParametres& m_parametres;
    QHash<QString, QLineEdit*> m_couleurs;  // by setting
    QSpinBox* m_bordure = nullptr;
    QCheckBox* m_soldes = nullptr;
    QCheckBox* m_lumiere = nullptr;
    QCheckBox* m_gras = nullptr;
    QFontComboBox* m_fonte = nullptr;
    QSpinBox* m_taille = nullptr;
    QPushButton* m_valider = nullptr;
    QPushButton* m_appliquer = nullptr;
    bool m_soldesAvant = false;
    bool m_chargement = false;
};

// The settings of the planning display, with their defaults (section "Init").
struct ReglageCouleur {
    const char* libelle;
    const char* reglage;
    qint32 defaut;
};
const QVector<ReglageCouleur>& ReglagesCouleurs();

}  // namespace velt::planning
