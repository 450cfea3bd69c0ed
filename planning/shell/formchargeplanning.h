#pragma once

#include <QDialog>

class QLabel;

namespace velt {
class Horloge;
}

namespace velt::saisie {
class TMaJauge;
}

namespace velt::planning {

// The loading window of the planning: what is being read and how far along.
// It repaints at most every 200 ms, and in between only when the position
// crosses a quarter of the maximum, so that a load of thousands of orders is
// not slowed by its own display.
class TFormChargePlanning : public QDialog {
    Q_OBJECT
public:
    TFormChargePlanning(Horloge& horloge, QWidget* parent = nullptr);

    // A step of the loader (its code, count and maximum): the text and the
    // gauge; -1 the gauge only, 99 a repaint, -99 closes the window.
    void etape(int quoi, int nb, int max);
    QString texte() const;
    int position() const;
    int maximum() const;
    int nbRepeints() const { return m_repeints; }

private:
    void repeint();

    Horloge& m_horloge;
    QLabel* m_texte = nullptr;
    saisie::TMaJauge* m_jauge = nullptr;
    quint32 m_dernierRepeint = 0;
    int m_dernierQuart = -1;
    int m_repeints = 0;
};

}  // namespace velt::planning
