#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace velt {

// The start-up window, also the wait window of long operations: the program name
// with its shadow, the version, the legal notice, a status line, an error line and
// a gauge whose maximum is the number of steps the previous start counted.
class TFormDemarrage : public QWidget {
    Q_OBJECT
public:
    TFormDemarrage(const QString& nomApplication, const QString& version, bool auPremierPlan, int maximum);

    void Statut(const QString& texte);
    void Erreur(const QString& texte);
    void Etape();
    int etapes() const { return m_etapes; }
    QString statut() const;

    // Closes once at least `secondes` have passed since the window was created,
    // fading out where the platform can.
    void FermerApresDemarrage(int secondes);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_nom;
    QLabel* m_statut = nullptr;
    QLabel* m_erreur = nullptr;
    QProgressBar* m_jauge = nullptr;
    QElapsedTimer m_creation;
    QElapsedTimer m_dernierPremierPlan;
    int m_etapes = 0;
};

}  // namespace velt
