/*
 * Draws the load curve as a strip and answers the mouse over it with a date or a tooltip. It keeps
 * no time axis of its own: the board's geometry is read at each use, so both stay aligned through
 * zoom and scroll. The shown lines and the bar being dragged are handed to m_courbe, which returns
 * load steps; painting turns them into pixels and the tooltip looks up the one under the mouse. A
 * repaint follows the board's redessine signal or a change of curve type, whereas settings changed
 * directly through courbe() need an update() from the caller.
 */
#include "courbewidget.h"

#include "core/dates.h"
#include "planchewidget.h"
#include "planningktr.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velt::planning {

// The planning and the board are held by reference and must outlive the widget.
TCourbePlanningKTR::TCourbePlanningKTR(TPlanningKTR& planning, TPlancheWidget& planche, QWidget* parent)
    : QWidget(parent), m_planning(planning), m_planche(planche)
{
    setObjectName(QStringLiteral("CourbePersonnel"));
    setMinimumHeight(60);
    // Qt no longer clears the background before a paint, so dessine() has to cover the whole strip
    // itself; its first fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends move events only while a button is held, and the status line
    // would not follow a plain hover.
    setMouseTracking(true);
    // Every repaint of the board (zoom, scroll, a move, a drag) repaints the curve.
    connect(&planche, &TPlancheWidget::redessine, this, qOverload<>(&QWidget::update));
}

void TCourbePlanningKTR::setTypeCourbe(TTypeCourbe type)
{
    m_courbe.Type = type;
    update();
}

// Codes of the lines in the board's layout, including those scrolled out of view. Lines the layout
// leaves out, hidden or filtered, are therefore not passed to the load computation.
std::vector<int> TCourbePlanningKTR::lignes() const
{
    std::vector<int> codes;
    for (const auto& l : m_planche.geometrie().lignes()) {
        codes.push_back(l.code);
    }
    return codes;
}

// Turns the floating bar into a line and two dates, so the curve can show the load as if the order
// were dropped there. The result keeps its defaults when nothing is held, or when the bar's centre
// is not over a line.
DeplacementCourbe TCourbePlanningKTR::deplacement() const
{
    const GeometriePlanche& g = m_planche.geometrie();
    DeplacementCourbe d;
    const Flottant& f = m_planche.flottant();
    if (f.of != nullptr && f.visible) {
        // The centre decides the line, so a bar straddling two lines counts on the one holding its
        // middle.
        const GeometriePlanche::Point point = g.sous(f.rectangle.center());
        if (point.ligne >= 0) {
            // The cast is valid only for a real order; another kind leaves the pointer null while
            // the line and dates are still filled in.
            d.of = f.of->IsOFReel() ? static_cast<const TUnOF*>(f.of) : nullptr;
            d.ligne = g.lignes()[static_cast<std::size_t>(point.ligne)].code;
            d.debut = g.instant(f.rectangle.left());
            // QRect::right() is the last pixel inside, one short of the end: a bar at 100 that is
            // 50 wide has right() 149 but ends at 150.
            d.fin = g.instant(f.rectangle.right() + 1);
        }
    }
    return d;
}

// Limited to the displayed span, which is enough for the tooltip; dessine() sweeps the whole range
// instead because its scale depends on it.
std::vector<Palier> TCourbePlanningKTR::paliersVisibles() const
{
    const GeometriePlanche& g = m_planche.geometrie();
    return m_courbe.paliers(m_planning, lignes(), g.DebutAffiche(), g.FinAffiche(), deplacement());
}

// Layers go from back to front: backgrounds, label column, grid, potential and curve, then the
// bottom band and frame over their edges. The width leaves out the board's vertical scroll bar so
// that the chart areas match, and the last 10 pixels of height are the band under the zero line.
void TCourbePlanningKTR::dessine(QPainter& p, const QSize& taille) const
{
    const GeometriePlanche& g = m_planche.geometrie();
    const OptionsPlanche& o = m_planche.options();
    const int largeur = taille.width() - GeometriePlanche::kLargeurScrollV;
    const int hauteur = taille.height();
    const int colonne = g.LargeurNomMachine;
    const QColor bleu(0, 0, 255);
    // Past and future backgrounds, the red line of now.
    const auto xm = g.x(m_planning.Maintenant);
    // x() gives nothing when now lies left of the view, and the whole chart is then future. When
    // now lies past the right edge, the clamp makes it all past.
    const int xMaintenant = xm ? std::clamp(*xm, colonne, largeur) : colonne;
    p.fillRect(QRect(0, 0, taille.width(), hauteur), palette().color(QPalette::Window));
    p.fillRect(QRect(colonne, 0, xMaintenant - colonne, hauteur - 10), o.CouleurPasse);
    p.fillRect(QRect(xMaintenant, 0, largeur - xMaintenant, hauteur - 10), o.CouleurFutur);
    if (xm && *xm > colonne + 1 && *xm < largeur) {
        p.setPen(QPen(Qt::red, 1));
        p.drawLine(*xm, 0, *xm, hauteur - 10);
    }
    // The label column with its title.
    p.fillRect(QRect(0, 0, colonne, hauteur), o.CouleurLigneImpaire);
    QFont police = o.Police;
    police.setPixelSize(11);
    p.setFont(police);
    p.setPen(bleu);
    // The scale's figures take the column's right edge: the texts keep clear of them.
    const int texte = std::max(20, colonne - p.fontMetrics().horizontalAdvance(QStringLiteral("00000")) - 8);
    p.drawText(QRect(1, 1, texte - 2, hauteur / 2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QString::fromStdString(m_courbe.titre()));
    p.drawText(QRect(0, hauteur / 4, texte, hauteur / 4), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Courbe"));
    p.drawText(QRect(0, hauteur / 2, texte, hauteur / 4), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("théorique"));
    // The scale over the whole planning, the grid, then the curve.
    // One sweep serves both: the dragged order counts in the scale too.
    const std::vector<int> codes = lignes();
    const DeplacementCourbe deplace = deplacement();
    // The sweep writes into the member buffer, so its memory is reused between repaints. The
    // contents last until the next call to dessine().
    std::vector<Palier>& tout = m_tampon;
    m_courbe.paliers(tout, m_planning, codes, g.PlageDebut, g.PlageFin, deplace);
    // The scale counts every order, closed calendars or not, so that switching
    // that choice never changes the scale under the planner's eyes.
    Palier max = CourbeCharge::extremes(tout);
    // The second sweep runs on a copy, leaving the curve's own setting alone, and is needed only
    // when closed calendars are taken as zero.
    if (m_courbe.CalendrierAZero) {
        CourbeCharge toutCompte = m_courbe;
        toutCompte.CalendrierAZero = false;
        max = CourbeCharge::extremes(toutCompte.paliers(m_planning, codes, g.PlageDebut, g.PlageFin, deplace));
    }
    double haut = max.ChargeTheo;
    // The potential is drawn for this type alone, so it raises the scale only here.
    if (m_courbe.Type == TTypeCourbe::tcChargeMachinePlus) {
        haut = std::max(haut, max.Potentiel);
    }
    // With no load in the range, neither grid nor curve is drawn, even if there is potential; this
    // also keeps the division by haut below away from zero.
    if (max.ChargeTheo > 0) {
        haut = CourbeCharge::hautEchelle(haut);
        // The 15 pixels are the 10 of the bottom band and 5 kept free at the top. In a strip 60
        // high, zero falls at y 50 and the scale's top value at y 5.
        const double k = (hauteur - 15) / haut;
        const auto y = [&](double v) { return hauteur - 10 - static_cast<int>(std::lround(v * k)); };
        const double pas = CourbeCharge::pasGrille(haut);
        // A value is written only where it does not run into the one below it
        // (a low strip holds every line, not every figure).
        const int hauteurTexte = p.fontMetrics().height();
        // Starts below the strip so that the figure 0, the first one tested, passes the spacing
        // check.
        int dernierTexte = hauteur + hauteurTexte;
        // The small tolerance keeps the top line when the repeated additions of the step overshoot
        // it slightly.
        for (double v = 0; v <= haut + 1e-9; v += pas) {
            p.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashDotDotLine));
            p.drawLine(colonne + 3, y(v), largeur, y(v));
            p.setPen(QPen(QColor(90, 90, 90), 1));
            p.drawLine(colonne - 3, y(v), colonne + 3, y(v));
            if (dernierTexte - y(v) >= hauteurTexte + 2) {
                p.setPen(Qt::black);
                p.drawText(QRect(0, std::max(1, y(v) - 12), colonne - 6, 12), Qt::AlignRight | Qt::AlignVCenter,
                           QString::number(static_cast<long long>(v)));
                dernierTexte = y(v);
            }
        }
        const Instant debutAffiche = g.DebutAffiche();
        const Instant finAffiche = g.FinAffiche();
        const double parJour = g.largeurGraphique() / g.duree();
        // GeometriePlanche::x() gives nothing left of the chart, but a step that began before the
        // view still needs a position, which is clamped where it is used.
        const auto xDe = [&](Instant t) {
            return static_cast<int>(std::lround(g.LargeurNomMachine + (t - debutAffiche) * parJour));
        };
        const QPen crayonCourbe(bleu, 3, Qt::SolidLine, Qt::FlatCap);
        const QPen crayonPotentiel(QColor(0, 160, 0), 1);
        const QColor fondPotentiel(185, 255, 185);
        // Skips the steps that end before the view. The binary search relies on the steps being in
        // time order.
        auto i = std::partition_point(tout.begin(), tout.end(), [&](const Palier& s) { return s.Fin <= debutAffiche; });
        int yPrecedent = 0;
        int xPrecedent = colonne + 1;
        // A negative value means no potential has been drawn yet, so the first one gets no
        // vertical joining line.
        double potentielPrecedent = -1;
        bool premier = true;
        for (; i != tout.end() && i->Debut < finAffiche; ++i) {
            const Palier& s = *i;
            const bool dernier = std::next(i) == tout.end() || std::next(i)->Debut >= finAffiche;
            // A step narrower than a pixel (one order ending just before the next
            // starts) would draw a spike that means nothing at this scale; measured
            // before rounding, and the next step starts where the last drawn one ended.
            if ((s.Fin - s.Debut) * parJour < 1 && !premier && !dernier) {
                continue;
            }
            // Starting at the previous drawn end closes the gap a skipped step would leave. The
            // first step is cut at the chart's left edge.
            const int x1 = premier ? std::max(colonne + 1, xDe(s.Debut)) : xPrecedent;
            const int x2 = std::min(largeur, xDe(std::min(s.Fin, finAffiche)));
            xPrecedent = x2;
            // Nothing is drawn while no machine is open, and the previous potential is kept: on
            // reopening, the vertical line runs from the last level drawn.
            if (m_courbe.Type == TTypeCourbe::tcChargeMachinePlus && x2 > x1 && s.NbMachineOuverte > 0) {
                p.fillRect(QRect(x1, y(s.Potentiel), x2 - x1, hauteur - 10 - y(s.Potentiel)), fondPotentiel);
                p.setPen(crayonPotentiel);
                if (potentielPrecedent >= 0) {
                    p.drawLine(x1, y(potentielPrecedent), x1, y(s.Potentiel));
                }
                p.drawLine(x1, y(s.Potentiel), x2, y(s.Potentiel));
                potentielPrecedent = s.Potentiel;
            }
            p.setPen(crayonCourbe);
            const int yNiveau = y(s.ChargeTheo);
            if (!premier) {
                p.drawLine(x1, yPrecedent, x1, yNiveau);
            }
            // A zero load gets no horizontal line, but the vertical drop to it is drawn and its
            // level remembered, so the next rise starts from the base.
            if (s.ChargeTheo != 0) {
                p.drawLine(x1, yNiveau, x2, yNiveau);
            }
            yPrecedent = yNiveau;
            premier = false;
        }
    }
    // The bottom band and the frame.
    p.fillRect(QRect(colonne, hauteur - 10, largeur - colonne, 10), o.CouleurLigneImpaire);
    p.setPen(Qt::black);
    p.drawLine(colonne, hauteur - 10, largeur, hauteur - 10);
    p.drawLine(0, 0, largeur, 0);
    p.drawLine(0, hauteur - 1, largeur, hauteur - 1);
    p.drawLine(colonne, 0, colonne, hauteur - 10);
}

void TCourbePlanningKTR::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    dessine(p, size());
}

// Takes x in the widget's coordinates and reads the step there, with any dragged order included.
// If no step covers the instant, the figures are those of a default Palier.
QString TCourbePlanningKTR::texteBulle(int x) const
{
    const Instant t = m_planche.geometrie().instant(x);
    Palier ici;
    for (const Palier& s : paliersVisibles()) {
        // The end is excluded, so an instant where two adjoining steps meet belongs to the later
        // one.
        if (s.Debut <= t && t < s.Fin) {
            ici = s;
        }
    }
    const QString date = velt::depuisDateTime(t).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    QString texte = QString::fromStdString(m_courbe.titre()) + QStringLiteral("\n") + QStringLiteral("Date : ") + date;
    if (m_courbe.Type == TTypeCourbe::tcChargePersonnel) {
        texte += QStringLiteral("\nNb personne : %1").arg(ici.ChargeTheo, 0, 'f', 2);
    } else {
        texte += QStringLiteral("\nCharge : %1\nPotentiel : %2\nMachine ouverte : %3")
                     .arg(ici.ChargeTheo, 0, 'f', 2)
                     .arg(ici.Potentiel, 0, 'f', 2)
                     .arg(ici.NbMachineOuverte);
    }
    return texte;
}

void TCourbePlanningKTR::mouseMoveEvent(QMouseEvent* event)
{
    // The instant under the mouse, in the status line like the board's time scale.
    const Instant t = m_planche.geometrie().instant(event->position().toPoint().x());
    if (t > 0) {
        Q_EMIT statut(velt::depuisDateTime(t).toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    }
}

void TCourbePlanningKTR::contextMenuEvent(QContextMenuEvent* event) { Q_EMIT clicDroit(event->globalPos()); }

// Tooltips are built on request, so their figures match the current state. The event is reported
// as handled even over the label column, where no text is shown, and other events go on to
// QWidget.
bool TCourbePlanningKTR::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* aide = static_cast<QHelpEvent*>(e);
        if (aide->pos().x() > m_planche.geometrie().LargeurNomMachine) {
            QToolTip::showText(aide->globalPos(), texteBulle(aide->pos().x()), this);
        }
        return true;
    }
    return QWidget::event(e);
}

}  // namespace velt::planning
