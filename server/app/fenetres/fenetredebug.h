/*
 * Declares the diagnostic window and the function that writes its panel text. The window works on
 * a server it does not own; its public methods load the tabs, the panel and the terminal list from
 * it, and its accessors give out widgets that stay the property of the window.
 */
#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTabWidget;

namespace velt::serveur {

class ServeurSuivi;
class TMemoCouleur;

// What the console's panel says of one controller and of the link.
QStringList TexteAutomate(ServeurSuivi& serveur, int numeroInterne);

// The diagnostic console: the journal with its filter, the selected
// controller's counters and the maintenance commands.
class TFormDebug : public QWidget {
    Q_OBJECT
public:
    explicit TFormDebug(ServeurSuivi& serveur, QWidget* parent = nullptr);
    ~TFormDebug() override;

    // The workshop tabs, built when the window is shown.
    void construitOnglets();
    void choisitAtelier(int index);
    void choisitAutomate(int index);
    void rafraichitPanneau();
    void rafraichitTerminaux();

    TMemoCouleur* vue() const { return m_vue; }
    QComboBox* filtre() const { return m_filtre; }
    QTabBar* ateliers() const { return m_ateliers; }
    QTabBar* automates() const { return m_automates; }
    QListWidget* terminaux() const { return m_terminaux; }
    QLabel* panneau() const { return m_panneau; }
    QPushButton* bouton(const QString& texte) const;

Q_SIGNALS:
    // Emitted by the results button; this window does nothing more with the request.
    void resultatDemande();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* objet, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLayout* construitHaut();
    QLayout* construitMilieu();
    QLayout* construitBas();
    void dimensionne();
    void relieConsole();
    QWidget* construitSauvegarde();
    void relieScript();
    void activeCasesSauvegarde();

    // Not owned, and used up to the destructor, so the server must live longer than the window.
    ServeurSuivi& m_serveur;
    // The pointers without a starting value are set by construitHaut and construitMilieu, and must
    // not be read before.
    TMemoCouleur* m_vue;
    QComboBox* m_filtre;
    QCheckBox* m_direct;
    QLabel* m_etat;
    QProgressBar* m_activite;
    QTabWidget* m_pages;
    QListWidget* m_terminaux;
    QTabBar* m_ateliers;
    QTabBar* m_automates;
    QLabel* m_panneau;
    QPushButton* m_maj;
    QLabel* m_kep;
    QCheckBox* m_sauvegarde = nullptr;
    QCheckBox* m_archivage = nullptr;
    QLabel* m_echeances = nullptr;
    QLineEdit* m_script = nullptr;
    QPushButton* m_scriptValide = nullptr;
    QPushButton* m_scriptAnnule = nullptr;
    // Workshop code for each tab of m_ateliers, in the same order.
    QList<int> m_codesAteliers;
    // Internal number, from 0, for each tab of m_automates.
    QList<int> m_automatesAtelier;
    // Single shot, started at the console's request.
    QTimer m_minuterie;
    // Repeats each second for the state and the panel.
    QTimer m_panneauMinuterie;
};

}  // namespace velt::serveur
