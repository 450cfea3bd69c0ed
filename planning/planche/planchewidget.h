#pragma once

#include "infobulle.h"
#include "rendu.h"

#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace velt::planning {

class TPlanningKTR;
class TAttente;

// The planning board on screen: paints through RenduPlanche, and turns the
// mouse and keys into the engine's moves (drag to a line or the waiting zone,
// undo, zoom, scroll). What decides is the engine: a refused drop changes
// nothing.
class TPlancheWidget : public QWidget {
    Q_OBJECT
public:
    TPlancheWidget(TPlanningKTR& planning, QWidget* parent = nullptr);

    GeometriePlanche& geometrie() { return m_geo; }
    OptionsPlanche& options() { return m_options; }
    void setAttente(TAttente* attente) { m_attente = attente; }
    // Lines and range read again from the engine (after a load, a move).
    void actualise();
    // The order whose bar is under a point of the board; none.
    TUnOF* ofSous(QPoint p) const;
    const Flottant& flottant() const { return m_flottant; }
    // Drops an order (from the board or the waiting zone) at a point of the
    // board; false when the engine refused or no line is there.
    bool depose(TUnOF* of, QPoint p);
    // Starts dragging an order picked elsewhere (the waiting zone).
    void deplaceDepuisAttente(TUnOF* of, QPoint p);
    // Ends a drag whatever became of it: nothing floats, nothing stays hidden.
    void finDeplacement();
    // Before the orders are read again: no pointer to the old ones is kept.
    void oublieOFs();
    bool annuleDernier();
    // The information bubble's text for an order (rich text).
    QString texteBulle(const TUnOF& of) const;
    TInfoBulle& bulle() { return m_bulle; }
    // "Afficher automatiquement les infos-bulles".
    bool GestionInfoBulle = true;

Q_SIGNALS:
    void statut(const QString& texte);
    // The board was painted (the curve under it follows).
    void redessine();
    // A move was made on the engine (the owner confirms it or takes it back).
    void planningModifie();
    // The last move was undone here; Ctrl+Z asks the owner for an undo.
    void planningAnnule();
    void annulationDemandee();
    void dblClickOF(velt::planning::TUnOF* of);
    // Right button: the point, the line under it (-1 none) and the order (none).
    void clicDroit(QPoint position, int ligne, velt::planning::TUnOF* of);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

public:
    // The drag as it follows the mouse (the widget's events call it; tests too).
    void survole(QPoint p);
    // The board as the screen shows it (paint events, benchmarks, captures).
    void peins(QPainter& p);
    // The scroll bars follow the view (after a zoom, a scroll by keys or wheel).
    void synchroniseBarres();
    QScrollBar& barreHorizontale() { return *m_barreH; }
    QScrollBar& barreVerticale() { return *m_barreV; }
    // A drag held near an edge scrolls that way: one step (the timer repeats it).
    bool defileAuBord(QPoint p);

private:
    TPlanningKTR& m_planning;
    GeometriePlanche m_geo;
    OptionsPlanche m_options;
    QPointer<TAttente> m_attente;
    Flottant m_flottant;
    TInfoBulle m_bulle;
    // The board under a drag, and the view it was drawn for.
    QImage m_fond;
    QString m_signatureFond;
    QString signatureVue() const;
    QScrollBar* m_barreH = nullptr;
    QScrollBar* m_barreV = nullptr;
    QTimer* m_defilement = nullptr;
    QPoint m_dernierSurvol;
    // Ctrl + press pans the view: where it started, and the scroll then.
    bool m_panoramique = false;
    QPoint m_departPanoramique;
    QPoint m_scrollDepart;
    void placeBarres();
    // Orders by key: a reload frees every order, keys stay true.
    int m_candidat = 0;
    int m_deplace = 0;
    QPoint m_appui;
    TUnOF* parCle(int cle) const;
    static int cle(const TUnOF* of);
};

// The waiting zone: the unplanned orders as tiles, dragged onto the board.
class TAttente : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLargeurOF = 64;
    static constexpr int kHauteurOF = 22;

    TAttente(TPlanningKTR& planning, TPlancheWidget& planche, QWidget* parent = nullptr);
    QRect tuile(int index) const;
    // The height every tile needs at this width: in a scroll area, the zone
    // grows to it and every waiting order can be reached.
    int hauteurContenu(int largeur) const;
    // After the list changed: the height for its tiles, and a repaint.
    void actualise();
    // Whether a point of the screen falls on the part of the zone one can see.
    bool contientGlobal(QPoint global) const;
    void oublieOFs();
    TUnOF* ofSous(QPoint p) const;

Q_SIGNALS:
    // Right button on a tile (none: beside the tiles), at a point of the screen.
    void clicDroit(QPoint global, velt::planning::TUnOF* of);
    void dblClickOF(velt::planning::TUnOF* of);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TPlanningKTR& m_planning;
    TPlancheWidget& m_planche;
    int m_candidat = 0;  // by key
    bool m_glisse = false;
    QPoint m_appui;
};

}  // namespace velt::planning
