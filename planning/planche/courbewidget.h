#pragma once

#include "courbe.h"
#include "geometrie.h"
#include "rendu.h"

#include <QWidget>

namespace velt::planning {

class TPlancheWidget;
class TPlanningKTR;

// The load curve under the board, on the board's own time axis.
class TCourbePlanningKTR : public QWidget {
    Q_OBJECT
public:
    TCourbePlanningKTR(TPlanningKTR& planning, TPlancheWidget& planche, QWidget* parent = nullptr);

    CourbeCharge& courbe() { return m_courbe; }
    void setTypeCourbe(TTypeCourbe type);
    // The steps over the board's visible span (the dragged order where it is held).
    std::vector<Palier> paliersVisibles() const;
    // Draws the strip into any painter (the widget, an image in the tests).
    void dessine(QPainter& p, const QSize& taille) const;
    QString texteBulle(int x) const;

Q_SIGNALS:
    void clicDroit(QPoint global);
    void statut(const QString& texte);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<int> lignes() const;
    DeplacementCourbe deplacement() const;

    TPlanningKTR& m_planning;
    TPlancheWidget& m_planche;
    CourbeCharge m_courbe;
    mutable std::vector<Palier> m_tampon;  // reused from one repaint to the next
};

}  // namespace velt::planning
