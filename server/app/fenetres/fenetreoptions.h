#pragma once

#include "enregistrements.h"

#include <QDialog>

#include <QLineEdit>

#include <utility>

class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace velt::serveur {

class ServeurSuivi;

// A colour number shown as a swatch: its background and text take that colour.
class ChampCouleur : public QLineEdit {
    Q_OBJECT
public:
    explicit ChampCouleur(QWidget* parent = nullptr);
    void setCouleur(qint32 couleur);
    qint32 couleur() const;
    void actualise();
};

// The terminal password change: three masked fields.
class TFormPasswordChange : public QDialog {
    Q_OBJECT
public:
    explicit TFormPasswordChange(QWidget* parent = nullptr);
    QLineEdit* actuel() const { return m_actuel; }
    QLineEdit* nouveau() const { return m_nouveau; }
    QLineEdit* confirmation() const { return m_confirmation; }
    // Refuses with the rule's message, accepts otherwise.
    void valide();
    QString dernierRefus() const { return m_refus; }

private:
    QLineEdit* m_actuel;
    QLineEdit* m_nouveau;
    QLineEdit* m_confirmation;
    QString m_refus;
};

// The display thresholds the terminals use, and the password change.
class TFormOption : public QDialog {
    Q_OBJECT
public:
    TFormOption(ServeurSuivi& serveur, QWidget* parent = nullptr);

    std::pair<QGroupBox*, QGridLayout*> groupeCouleurs(const QString& titre, const QStringList& libelles, int premier);
    QGroupBox* groupeCadence();
    QLayout* boutons();
    void remplit();
    liaison::Constantes constantes() const;
    bool applique();
    // The password window's outcome: empty when changed.
    QString changeMotDePasse(const QString& actuel, const QString& nouveau);

    QPushButton* valider() const { return m_valider; }
    QPushButton* appliquer() const { return m_appliquer; }
    ChampCouleur* couleur(int index) const { return m_couleurs[index]; }
    QRadioButton* enSecondes() const { return m_secondes; }
    QRadioButton* enPourcent() const { return m_pourcent; }
    QDoubleSpinBox* bandeSecondes() const { return m_bandeSecondes; }
    QDoubleSpinBox* bandePourcent() const { return m_bandePourcent; }

private:
    void modifie();

    ServeurSuivi& m_serveur;
    ChampCouleur* m_couleurs[6] = {};
    QRadioButton* m_secondes;
    QRadioButton* m_pourcent;
    QDoubleSpinBox* m_bandeSecondes;
    QDoubleSpinBox* m_bandePourcent;
    QPushButton* m_valider;
    QPushButton* m_appliquer;
};

// The scenario results the site keeps in "ResultScenario.txt".
class TFormResultScenario : public QDialog {
    Q_OBJECT
public:
    TFormResultScenario(const QString& dossier, QWidget* parent = nullptr);
    QString texte() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_dossier;
    QPlainTextEdit* m_texte;
};

}  // namespace velt::serveur
