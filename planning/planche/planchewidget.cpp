/*
 * Shows the planning board and its waiting zone, and turns mouse, wheel and keyboard input into
 * scrolling, zooming and replanning. Both widgets work on one TPlanningKTR, and m_geo holds the
 * view shared by painting, hit tests and scroll bars. A drag goes from a press to a move of more
 * than 4 pixels, then deplaceDepuisAttente(), survole() for each step and a drop; the waiting zone
 * borrows these board methods for its own drags. The dragged order is remembered by key and looked
 * up again at each step. After a drop actualise() rebuilds the layout, and signals tell the owner
 * what changed.
 */
#include "planchewidget.h"

#include "core/dates.h"
#include "planningktr.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace velt::planning {

TPlancheWidget::TPlancheWidget(TPlanningKTR& planning, QWidget* parent) : QWidget(parent), m_planning(planning)
{
    setObjectName(QStringLiteral("Planning"));
    // Without tracking, Qt sends moves only while a button is down, and the status text and link
    // highlight in mouseMoveEvent() would not follow a free mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(400, 200);
    m_options.Police = font();
    m_barreH = new QScrollBar(Qt::Horizontal, this);
    m_barreV = new QScrollBar(Qt::Vertical, this);
    connect(m_barreH, &QScrollBar::valueChanged, this, [this](int valeur) {
        m_geo.setScroll(valeur);
        update();
    });
    // A vertical move needs the lines laid out again, since their positions on screen depend on
    // the offset; the horizontal handler only sets the scroll.
    connect(m_barreV, &QScrollBar::valueChanged, this, [this](int valeur) {
        m_geo.DecalageVertical = valeur;
        m_geo.disposeLignes(m_planning);
        update();
    });
    m_defilement = new QTimer(this);
    m_defilement->setInterval(50);
    // Scrolls on while a dragged bar is held still near an edge, when no mouse event comes. It
    // stops itself once the drag is over or the board no longer moves, and survole() starts it
    // again on the next move.
    connect(m_defilement, &QTimer::timeout, this, [this] {
        if (m_deplace == 0 || !defileAuBord(m_dernierSurvol)) {
            m_defilement->stop();
        }
    });
}

// Brings the view in line with the widget's size and the planning's content. To be called after a
// change to the orders or lines, since column width, line layout, cached background and waiting
// zone all derive from them.
void TPlancheWidget::actualise()
{
    // The scroll is a pixel offset: keep the same instant at the left edge across a resize.
    const int ancienneLargeur = m_geo.largeurGraphique();
    m_geo.Taille = size();
    // The names' column fits the longest name.
    int largeur = 50;
    const QFontMetrics mesures(m_options.Police);
    for (int i = 0; i < m_planning.NbLignes(); ++i) {
        largeur = std::max(largeur, mesures.horizontalAdvance(NomLigneAffiche(*m_planning.LigneIndex(i))) + 10);
    }
    m_geo.LargeurNomMachine = largeur;
    const int nouvelleLargeur = m_geo.largeurGraphique();
    // Scales the offset with the chart: 300 pixels on a width of 1000 become 450 on 1500. The old
    // width must be read before Taille changes, and the floor of 1 avoids a division by zero when
    // there was no width yet.
    m_geo.setScroll(ancienneLargeur == nouvelleLargeur
                        ? m_geo.PosScrollBarHor
                        : static_cast<int>(std::llround(static_cast<double>(m_geo.PosScrollBarHor) * nouvelleLargeur /
                                                        std::max(1, ancienneLargeur))));
    m_geo.disposeLignes(m_planning);
    // signatureVue() knows the view but not the orders, so a change in the planning would leave an
    // old background in use if it were not dropped here.
    m_fond = QImage();
    placeBarres();
    update();
    if (m_attente != nullptr) {
        m_attente->actualise();
    }
}

void TPlancheWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    actualise();
}

// The horizontal bar starts right of the names' column and the vertical one below the time scale,
// so each spans just the part it scrolls. The corner where they would meet stays free.
void TPlancheWidget::placeBarres()
{
    const int bas = height() - GeometriePlanche::kHauteurScrollH;
    const int droite = width() - GeometriePlanche::kLargeurScrollV;
    m_barreH->setGeometry(m_geo.LargeurNomMachine, bas, droite - m_geo.LargeurNomMachine,
                          GeometriePlanche::kHauteurScrollH);
    m_barreV->setGeometry(droite, m_geo.hauteurEchelle(), GeometriePlanche::kLargeurScrollV,
                          bas - m_geo.hauteurEchelle());
    synchroniseBarres();
}

// Copies the geometry into the bars, the reverse of their valueChanged handlers. Signals are
// blocked because those handlers write to m_geo and ask for a repaint, and paintEvent() itself
// calls this method. Each range is set before its value, as Qt clamps a value to the range in
// force.
void TPlancheWidget::synchroniseBarres()
{
    const QSignalBlocker h(m_barreH);
    const QSignalBlocker v(m_barreV);
    m_barreH->setRange(0, m_geo.maxScroll());
    m_barreH->setPageStep(m_geo.largeurGraphique());
    m_barreH->setSingleStep(std::max(1, m_geo.largeurGraphique() / 20));
    m_barreH->setValue(m_geo.PosScrollBarHor);
    m_barreV->setRange(0, m_geo.maxDecalage());
    m_barreV->setPageStep(m_geo.hauteurGraphique());
    m_barreV->setSingleStep(std::max(1, m_geo.hauteurSousLigne()));
    m_barreV->setValue(m_geo.DecalageVertical);
}

// Moves the board one step when the point lies within 24 pixels of an edge of the chart or beyond
// it; with the right edge at 1000, x = 977 scrolls 20 pixels on. Returns whether anything moved,
// which the timer uses to know when to stop.
bool TPlancheWidget::defileAuBord(QPoint p)
{
    constexpr int kBord = 24;
    constexpr int kPas = 20;
    const int droite = m_geo.LargeurNomMachine + m_geo.largeurGraphique();
    const int bas = m_geo.hauteurEchelle() + m_geo.hauteurGraphique();
    const int avantH = m_geo.PosScrollBarHor;
    const int avantV = m_geo.DecalageVertical;
    if (p.x() > droite - kBord) {
        m_geo.setScroll(avantH + kPas);
    } else if (p.x() < m_geo.LargeurNomMachine + kBord) {
        m_geo.setScroll(avantH - kPas);
    }
    if (p.y() > bas - kBord) {
        m_geo.DecalageVertical = avantV + kPas;
    } else if (p.y() < m_geo.hauteurEchelle() + kBord) {
        m_geo.DecalageVertical = avantV - kPas;
    }
    m_geo.disposeLignes(m_planning);
    // Compared after setScroll() and disposeLignes() have run, so a step that leaves the offsets
    // as they were counts as no movement.
    const bool bouge = m_geo.PosScrollBarHor != avantH || m_geo.DecalageVertical != avantV;
    if (bouge) {
        synchroniseBarres();
        survole(p);  // the bar follows the same point of the screen over a moved board
    }
    return bouge;
}

void TPlancheWidget::paintEvent(QPaintEvent*)
{
    synchroniseBarres();
    QPainter p(this);
    peins(p);
    Q_EMIT redessine();
}

// Identifies the view a cached background was drawn for. Seventeen digits tell any two different
// doubles apart, so even a tiny shift of the span is noticed. The search text goes in last, so a
// "%1" typed there cannot swallow a later argument.
QString TPlancheWidget::signatureVue() const
{
    return QStringLiteral("%1/%2/%3/%4/%5/%6x%7/%8")
        .arg(m_geo.PlageDebut, 0, 'g', 17)
        .arg(m_geo.PlageFin, 0, 'g', 17)
        .arg(m_geo.Zoom)
        .arg(m_geo.PosScrollBarHor)
        .arg(m_geo.DecalageVertical)
        .arg(m_geo.Taille.width())
        .arg(m_geo.Taille.height())
        .arg(m_options.Recherche);
}

// Outside a drag the whole board is drawn each time and the cache is freed. During a drag the
// background is redrawn only when the signature differs, for example after an edge scroll.
void TPlancheWidget::peins(QPainter& p)
{
    const RenduPlanche rendu(m_planning, m_geo, m_options);
    if (m_deplace == 0) {
        m_fond = QImage();
        rendu.dessine(p, m_planning.Maintenant, m_flottant);
        return;
    }
    // While a bar follows the mouse nothing else on the board moves: the board
    // is drawn once and each step only draws the bar over it.
    const QString signature = signatureVue();
    if (m_fond.isNull() || m_signatureFond != signature) {
        const qreal ratio = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
        // The image is sized in device pixels to stay sharp: at a ratio of 2, a 1200x800 board
        // gets 2400x1600. Setting the ratio lets the drawing code go on using board coordinates.
        m_fond = QImage(m_geo.Taille * ratio, QImage::Format_ARGB32_Premultiplied);
        m_fond.setDevicePixelRatio(ratio);
        QPainter fond(&m_fond);
        rendu.dessineFond(fond, m_planning.Maintenant, m_flottant.of);
        m_signatureFond = signature;
    }
    p.drawImage(QPoint(0, 0), m_fond);
    rendu.dessineFlottant(p, m_planning.Maintenant, m_flottant);
}

// Goes from the last order of the line back to the first, so where rectangles overlap the later
// one wins. Null outside the chart or between orders.
TUnOF* TPlancheWidget::ofSous(QPoint p) const
{
    const GeometriePlanche::Point point = m_geo.sous(p);
    if (point.zone != GeometriePlanche::Zone::Graphique || point.ligne < 0) {
        return nullptr;
    }
    const int code = m_geo.lignes()[static_cast<std::size_t>(point.ligne)].code;
    auto& liste = const_cast<TPlanningKTR&>(m_planning).Liste;
    if (TOFOrdonne* ofs = liste.liste(code)) {
        for (auto it = ofs->ofs.rbegin(); it != ofs->ofs.rend(); ++it) {
            if (m_geo.rectangle(**it).contains(p)) {
                return (*it)->OFReel();
            }
        }
    }
    return nullptr;
}

// Key 0 stands for no order. Looking the key up each time avoids holding a pointer across a change
// of the list; callers must expect null.
TUnOF* TPlancheWidget::parCle(int cle) const
{
    return cle == 0 ? nullptr : const_cast<TPlanningKTR&>(m_planning).Liste.ParCle(cle);
}

int TPlancheWidget::cle(const TUnOF* of) { return of != nullptr ? of->CleOF : 0; }

// Ctrl with the left button pans. A plain left press only notes the order and the point, so that a
// click or double click does not move anything; mouseMoveEvent() decides whether it becomes a
// drag.
void TPlancheWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) != 0) {
        m_panoramique = true;
        m_departPanoramique = event->position().toPoint();
        m_scrollDepart = QPoint(m_geo.PosScrollBarHor, m_geo.DecalageVertical);
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_candidat = cle(ofSous(event->position().toPoint()));
        m_appui = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

// Starts a drag for the board's own orders as well as for the waiting zone's. If the planning
// refuses, nothing is set and no bar appears.
void TPlancheWidget::deplaceDepuisAttente(TUnOF* of, QPoint p)
{
    auto* ktr = dynamic_cast<TUnOfKTR*>(of);
    if (ktr == nullptr || !m_planning.PeutCommencerDeplacement(*ktr)) {
        return;
    }
    // Must be set before survole(), which looks the order up by this key and returns at once when
    // there is none.
    m_deplace = of->CleOF;
    m_flottant.of = of;
    survole(p);
}

// Clears the drag without touching the planning, so it also serves to abandon one. The background
// goes too, as it was drawn for the order that was floating.
void TPlancheWidget::finDeplacement()
{
    m_fond = QImage();
    m_deplace = 0;
    m_candidat = 0;
    m_flottant = {};
    m_defilement->stop();
    update();
}

// Lets go of the order pointers held for drawing, in m_flottant and OFLie, and of the compaction
// span. Call it before the orders are replaced, or the next paint could follow a pointer to an
// order that is gone.
void TPlancheWidget::oublieOFs()
{
    finDeplacement();
    m_options.OFLie = nullptr;
    m_options.Retassage = {};
    if (m_attente != nullptr) {
        m_attente->oublieOFs();
    }
}

// Places the floating bar for a mouse position and reports whether the line under it takes the
// order. It changes only what is displayed; depose() checks again on release. Does nothing when no
// drag is under way.
void TPlancheWidget::survole(QPoint p)
{
    TUnOF* deplace = parCle(m_deplace);
    if (deplace == nullptr) {
        return;
    }
    // Kept for the timer, which repeats the edge test at this point while the mouse rests.
    m_dernierSurvol = p;
    if (!m_defilement->isActive()) {
        m_defilement->start();
    }
    m_flottant.of = deplace;
    const GeometriePlanche::Point point = m_geo.sous(p);
    const auto* ktr = dynamic_cast<TUnOfKTR*>(deplace);
    const QString numero = QString::fromStdString(deplace->NumeroOF);
    if (point.zone == GeometriePlanche::Zone::Graphique && point.ligne >= 0) {
        const auto& l = m_geo.lignes()[static_cast<std::size_t>(point.ligne)];
        const auto* ligne = dynamic_cast<const TUneLigneKTR*>(m_planning.Ligne(l.code));
        // A plain order or line, not of the KTR types, has no acceptance rule here and passes.
        const bool accepte = ktr == nullptr || ligne == nullptr || m_planning.AccepteLigne(*ktr, *ligne);
        const QString nom = ligne != nullptr ? NomLigneAffiche(*ligne) : QString::number(l.code);
        if (accepte) {
            // A waiting order has no dates yet: its length is what the line would take.
            Duree longueur = deplace->Longueur();
            if (longueur <= 0 && ligne != nullptr) {
                longueur = m_planning.DureeProduction(*ligne, *deplace, deplace->Quantite());
            }
            // Days to pixels: half a day on a 1000 pixel chart showing 7 days is about 71 pixels.
            // The floor of 8 keeps a very short order visible. The bar's left edge is the mouse
            // itself, which is also the instant depose() plans at.
            const double largeur = longueur * m_geo.largeurGraphique() / m_geo.duree();
            m_flottant.rectangle = QRect(p.x(), l.y + point.sousLigne * m_geo.hauteurSousLigne(),
                                         std::max(8, static_cast<int>(std::lround(largeur))), m_geo.hauteurSousLigne());
            m_flottant.visible = true;
            m_flottant.marqueDepot = point.instant;
            Q_EMIT statut(QStringLiteral("OF %1 : survol de la ligne %2 (accepté)").arg(numero, nom));
        } else {
            m_flottant.visible = false;
            m_flottant.marqueDepot = 0;
            Q_EMIT statut(QStringLiteral("OF %1 : survol de la ligne %2 (interdit)").arg(numero, nom));
        }
    } else {
        m_flottant.visible = false;
        m_flottant.marqueDepot = 0;
    }
    update();
}

// The cases exclude each other in this order: panning, starting a drag, following a drag, plain
// hovering. The early returns keep the status text and link highlight from changing while the
// board is being moved.
void TPlancheWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (m_panoramique) {
        const QPoint ecart = p - m_departPanoramique;
        // Measured from the press, not from the previous move, so rounding and limits do not add
        // up. A press at x = 500 with scroll 300, moved to 450, gives 350.
        m_geo.setScroll(m_scrollDepart.x() - ecart.x());
        m_geo.DecalageVertical = std::max(0, m_scrollDepart.y() - ecart.y());
        m_geo.disposeLignes(m_planning);
        synchroniseBarres();
        update();
        return;
    }
    if ((event->buttons() & Qt::LeftButton) != 0 && m_candidat != 0 && m_deplace == 0 &&
        (p - m_appui).manhattanLength() > 4) {
        // Asked once per press: a refused start must not repeat its message on every move.
        deplaceDepuisAttente(parCle(std::exchange(m_candidat, 0)), p);
        return;
    }
    if (m_deplace != 0) {
        // The release can be lost (outside the window, a modal box in between).
        if ((event->buttons() & Qt::LeftButton) == 0) {
            finDeplacement();
            return;
        }
        survole(p);
        return;
    }
    const GeometriePlanche::Point point = m_geo.sous(p);
    if (point.ligne >= 0) {
        const int code = m_geo.lignes()[static_cast<std::size_t>(point.ligne)].code;
        const QDateTime t = velt::depuisDateTime(point.instant);
        QString texte = QString::fromStdString(m_planning.NomLigne(code)) + QStringLiteral(" - ") +
                        t.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        // A group for compaction grows to the right with the mouse on its line.
        TPlanningKTR::PlageRetassage& plage = m_options.Retassage;
        // The end follows the mouse back to the left too, but stops at the span's start. Comparing
        // with the current end first spares a repaint when nothing changes.
        if (plage.active() && code == plage.ligne && std::max(plage.debut, point.instant) != plage.fin) {
            plage.fin = std::max(plage.debut, point.instant);
            update();
        }
        TUnOF* sous = ofSous(p);
        if (m_options.DessinerLiaison && sous != m_options.OFLie) {
            m_options.OFLie = sous;
            update();
        }
        if (TUnOF* of = sous) {
            texte += QStringLiteral(" - OF ") + QString::fromStdString(of->NumeroOF) + QStringLiteral(" ") +
                     QString::fromStdString(of->RefProduit);
        }
        Q_EMIT statut(texte);
    }
}

// Plans the order on the line and at the instant under the point, and returns false with nothing
// signalled if any step refuses. The caller must then run actualise(), as both release handlers
// do, since this method does not refresh the view.
bool TPlancheWidget::depose(TUnOF* of, QPoint p)
{
    const GeometriePlanche::Point point = m_geo.sous(p);
    if (of == nullptr || point.zone != GeometriePlanche::Zone::Graphique || point.ligne < 0) {
        return false;
    }
    auto* ktr = dynamic_cast<TUnOfKTR*>(of);
    const int code = m_geo.lignes()[static_cast<std::size_t>(point.ligne)].code;
    const auto* ligne = dynamic_cast<const TUneLigneKTR*>(m_planning.Ligne(code));
    // Line acceptance, move window and drop check run in this order, and the first refusal skips
    // the rest. They must all come before Planifie(), which makes the change.
    if (ktr != nullptr && ligne != nullptr &&
        (!m_planning.AccepteLigne(*ktr, *ligne) || !m_planning.FenetreDeplacement(*ktr, point.instant, true) ||
         !m_planning.VerifieDepot(*ktr, code, point.instant))) {
        return false;
    }
    if (m_planning.Planifie(of, code, point.instant) != ResultatPlanif::Planifie) {
        return false;
    }
    Q_EMIT planningModifie();
    return true;
}

// Ends a pan or a drag. The board receives the release even over the waiting zone, because Qt
// keeps sending the mouse to the widget where the button went down.
void TPlancheWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_panoramique && event->button() == Qt::LeftButton) {
        m_panoramique = false;
        unsetCursor();
        return;
    }
    TUnOF* of = event->button() == Qt::LeftButton ? parCle(m_deplace) : nullptr;
    if (of != nullptr) {
        // Cleared before the drop, so that a repaint or slot it sets off no longer sees a drag.
        // The scroll timer notices the zero at its next tick and stops.
        m_deplace = 0;
        m_flottant = {};
        const QPoint p = event->position().toPoint();
        if (m_attente != nullptr && m_attente->contientGlobal(mapToGlobal(p))) {
            // Line -1 with instant 0 sends the order back to the waiting list. This zone is tested
            // first, before the point is read as a place on the board.
            if (m_planning.Planifie(of, -1, 0) == ResultatPlanif::Planifie) {
                Q_EMIT planningModifie();
            }
        } else {
            depose(of, p);
        }
        actualise();
    }
    m_candidat = 0;
    QWidget::mouseReleaseEvent(event);
}

void TPlancheWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (TUnOF* of = ofSous(event->position().toPoint())) {
        Q_EMIT dblClickOF(of);
    }
}

// The line is -1 and the order null when the click is on neither, so receivers must handle both.
void TPlancheWidget::contextMenuEvent(QContextMenuEvent* event)
{
    const GeometriePlanche::Point point = m_geo.sous(event->pos());
    const int ligne = point.ligne >= 0 ? m_geo.lignes()[static_cast<std::size_t>(point.ligne)].code : -1;
    Q_EMIT clicDroit(event->globalPos(), ligne, ofSous(event->pos()));
}

void TPlancheWidget::wheelEvent(QWheelEvent* event)
{
    // Turning the wheel towards the user moves on, later in time with Ctrl and down the lines
    // without it.
    const int pas = event->angleDelta().y() < 0 ? 1 : -1;
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
        m_geo.setScroll(m_geo.PosScrollBarHor + pas * 100);
    } else {
        m_geo.DecalageVertical = std::max(0, m_geo.DecalageVertical + pas * 20);
        m_geo.disposeLignes(m_planning);
    }
    synchroniseBarres();
    update();
    event->accept();
}

QString TPlancheWidget::texteBulle(const TUnOF& of) const { return m_bulle.html(m_planning, of); }

// Qt delivers tooltip requests through event() and has no handler of their own for them. During a
// drag the bubble stays away, as it would cover the place of the drop.
bool TPlancheWidget::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip && m_deplace == 0 && GestionInfoBulle) {
        auto* aide = static_cast<QHelpEvent*>(e);
        if (TUnOF* of = ofSous(aide->pos())) {
            QToolTip::showText(aide->globalPos(), texteBulle(*of), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(e);
}

bool TPlancheWidget::annuleDernier()
{
    // An undo is no new change: it needs no lock, and nothing may take it back.
    const bool fait = m_planning.AnnuleDernierGroupe(false);
    // Done even when nothing was undone. Success has its own signal, planningAnnule, so that
    // listeners can tell an undo from a new change.
    actualise();
    if (fait) {
        Q_EMIT planningAnnule();
    }
    return fait;
}

void TPlancheWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Undo)) {
        // The undo is only requested here; annuleDernier() has to be called by whoever receives
        // the signal.
        Q_EMIT annulationDemandee();
    } else if (event->key() == Qt::Key_Plus) {
        m_geo.zoomAvant();
        update();
    } else if (event->key() == Qt::Key_Minus) {
        m_geo.zoomArriere();
        update();
    } else if (event->key() == Qt::Key_Right) {
        m_geo.setScroll(m_geo.PosScrollBarHor + 100);
        update();
    } else if (event->key() == Qt::Key_Left) {
        m_geo.setScroll(m_geo.PosScrollBarHor - 100);
        update();
    } else {
        QWidget::keyPressEvent(event);
    }
    // A zoom changes the range of the horizontal bar as well as its value, so the bars are
    // synchronised after every key.
    synchroniseBarres();
}

// --- waiting zone ------------------------------------------------------------

TAttente::TAttente(TPlanningKTR& planning, TPlancheWidget& planche, QWidget* parent)
    : QWidget(parent), m_planning(planning), m_planche(planche)
{
    setObjectName(QStringLiteral("Attente"));
    setMinimumHeight(2 * kHauteurOF + 8);
    // Makes the zone known to the board, whose refreshes, oublieOFs() and drop test reach it
    // through this link.
    planche.setAttente(this);
}

// Height needed for the tiles at a given width, rounded up to whole rows: with 10 to a row, 23
// orders take (23 + 9) / 10 = 3. An empty list still gets one row. The spacing must match tuile().
int TAttente::hauteurContenu(int largeur) const
{
    const int parLigne = std::max(1, (largeur - 4) / (kLargeurOF + 4));
    const int nb = static_cast<int>(m_planning.Liste.ListeAttente.ofs.size());
    const int rangees = std::max(1, (nb + parLigne - 1) / parLigne);
    return 4 + rangees * (kHauteurOF + 4);
}

void TAttente::actualise()
{
    setMinimumHeight(std::max(2 * kHauteurOF + 8, hauteurContenu(width())));
    update();
}

// A narrower zone needs more rows and so more height. The minimum is set only when it differs,
// because setting it can itself cause another resize.
void TAttente::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int voulue = std::max(2 * kHauteurOF + 8, hauteurContenu(width()));
    if (minimumHeight() != voulue) {
        setMinimumHeight(voulue);
    }
}

void TAttente::contextMenuEvent(QContextMenuEvent* event)
{
    Q_EMIT clicDroit(event->globalPos(), ofSous(event->pos()));
}

// Uses the visible region, so a part scrolled or clipped away by a parent does not count as a
// place to drop.
bool TAttente::contientGlobal(QPoint global) const
{
    return isVisible() && visibleRegion().contains(mapFromGlobal(global));
}

// Tiles fill rows from the left: with 10 to a row, index 12 is the third tile of the second row.
// Painting and ofSous() both rely on it, so what is drawn is what is hit.
QRect TAttente::tuile(int index) const
{
    const int parLigne = std::max(1, (width() - 4) / (kLargeurOF + 4));
    return QRect(4 + (index % parLigne) * (kLargeurOF + 4), 4 + (index / parLigne) * (kHauteurOF + 4), kLargeurOF,
                 kHauteurOF);
}

TUnOF* TAttente::ofSous(QPoint p) const
{
    const auto& ofs = m_planning.Liste.ListeAttente.ofs;
    for (std::size_t i = 0; i < ofs.size(); ++i) {
        if (tuile(static_cast<int>(i)).contains(p)) {
            return ofs[i]->OFReel();
        }
    }
    return nullptr;
}

void TAttente::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(245, 245, 245));
    const auto& ofs = m_planning.Liste.ListeAttente.ofs;
    QFont police = font();
    police.setPixelSize(10);
    p.setFont(police);
    for (std::size_t i = 0; i < ofs.size(); ++i) {
        const QRect r = tuile(static_cast<int>(i));
        // Tiles only go downwards as the index grows, so the first one below the edge ends the
        // loop.
        if (r.top() > height()) {
            break;
        }
        const TUnOF& of = *ofs[i]->OFReel();
        const bool grise = !RenduPlanche::correspond(of, m_planche.options().Recherche);
        p.fillRect(QRect(r.left(), r.top(), r.width(), r.height() / 2),
                   grise ? m_planche.options().CouleurGrise : depuisEntier(of.Couleur1));
        // The lower half takes what the upper leaves, so an odd height shows no gap: 21 splits
        // into 10 and 11.
        p.fillRect(QRect(r.left(), r.top() + r.height() / 2, r.width(), r.height() - r.height() / 2),
                   grise ? m_planche.options().CouleurGrise : depuisEntier(of.Couleur2));
        p.setPen(QColor(128, 128, 128));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, QString::fromStdString(of.NumeroOF));
    }
}

void TAttente::oublieOFs()
{
    m_candidat = 0;
    m_glisse = false;
}

void TAttente::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const TUnOF* of = ofSous(event->position().toPoint());
        m_candidat = of != nullptr ? of->CleOF : 0;
        m_appui = event->position().toPoint();
        m_glisse = false;
    }
}

void TAttente::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (TUnOF* of = ofSous(event->position().toPoint())) {
            m_candidat = 0;  // no drag begins from a double click
            Q_EMIT dblClickOF(of);
        }
    }
}

// The zone keeps receiving the mouse during its own drag, so positions are converted to the
// board's coordinates and handed over; the board draws the bar and scrolls at its edges.
void TAttente::mouseMoveEvent(QMouseEvent* event)
{
    TUnOF* candidat = m_planning.Liste.ParCle(m_candidat);
    if (candidat == nullptr || (event->buttons() & Qt::LeftButton) == 0) {
        return;
    }
    const QPoint p = m_planche.mapFromGlobal(mapToGlobal(event->position().toPoint()));
    if (!m_glisse && (event->position().toPoint() - m_appui).manhattanLength() > 4) {
        m_glisse = true;
        m_planche.deplaceDepuisAttente(candidat, p);
        return;
    }
    if (m_glisse) {
        m_planche.survole(p);
    }
}

// A refused drop needs no repair, as the order has not left the waiting list. finDeplacement()
// follows in either case to remove the bar, then actualise() lays out both widgets again.
void TAttente::mouseReleaseEvent(QMouseEvent* event)
{
    TUnOF* candidat = m_glisse ? m_planning.Liste.ParCle(m_candidat) : nullptr;
    if (candidat != nullptr) {
        const QPoint p = m_planche.mapFromGlobal(mapToGlobal(event->position().toPoint()));
        m_planche.depose(candidat, p);
        m_planche.finDeplacement();
        m_planche.actualise();
    }
    m_candidat = 0;
    m_glisse = false;
}

}  // namespace velt::planning
