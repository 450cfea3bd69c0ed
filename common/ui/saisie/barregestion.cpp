/*
 * Builds the navigator bar and keeps it in step with the TDBGestion2 it drives. Each Bouton value
 * gets a tool button and an action, stored at the same index, and both call execute, so a click
 * and a key take the same path. The bar decides nothing itself: actualise asks the navigator what
 * to show and enable, once at the end of construction and then on its two change signals. The keys
 * answer only after installeRaccourcis has added the actions to a widget.
 */
#include "ui/saisie/barregestion.h"

#include "db/dataset.h"
#include "saisie/gestion.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace velt::saisie {

namespace {

// The bar's pictures, drawn rather than shipped: arrows, plus, cross, pencil,
// copy, tick, undo, refresh and magnifier in the plain shapes users know.
QIcon icone(Bouton b)
{
    QPixmap image(20, 20);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor bleu(30, 80, 160);
    p.setPen(QPen(bleu, 2));
    p.setBrush(bleu);
    // x is the left edge whichever way the arrow points: triangle(true, 7) has its tip at 7 and
    // its base at 14.
    const auto triangle = [&](bool gauche, int x) {
        QPolygonF t;
        if (gauche) {
            t << QPointF(x + 7, 4) << QPointF(x, 10) << QPointF(x + 7, 16);
        } else {
            t << QPointF(x, 4) << QPointF(x + 7, 10) << QPointF(x, 16);
        }
        p.drawPolygon(t);
    };
    switch (b) {
        case Bouton::Premier:
            p.drawLine(4, 4, 4, 16);
            triangle(true, 7);
            break;
        case Bouton::Precedent:
            triangle(true, 6);
            break;
        case Bouton::Suivant:
            triangle(false, 7);
            break;
        case Bouton::Dernier:
            triangle(false, 6);
            p.drawLine(16, 4, 16, 16);
            break;
        case Bouton::Ajouter:
            p.setPen(QPen(QColor(0, 130, 0), 3));
            p.drawLine(10, 3, 10, 17);
            p.drawLine(3, 10, 17, 10);
            break;
        case Bouton::Supprimer:
            p.setPen(QPen(QColor(190, 0, 0), 3));
            p.drawLine(4, 4, 16, 16);
            p.drawLine(16, 4, 4, 16);
            break;
        case Bouton::Modifier:
            p.setPen(QPen(QColor(150, 90, 0), 3));
            p.drawLine(4, 16, 15, 5);
            p.setPen(QPen(Qt::black, 1));
            p.drawLine(3, 17, 6, 17);
            break;
        case Bouton::Dupliquer:
            // The white fill lets the second sheet hide the corner of the first; without it both
            // outlines would show through.
            p.setBrush(Qt::white);
            p.setPen(QPen(bleu, 1.5));
            p.drawRect(3, 3, 10, 11);
            p.drawRect(7, 6, 10, 11);
            break;
        case Bouton::Valider:
            p.setPen(QPen(QColor(0, 130, 0), 3));
            p.drawLine(3, 10, 8, 15);
            p.drawLine(8, 15, 17, 4);
            break;
        case Bouton::Annuler: {
            p.setPen(QPen(QColor(190, 0, 0), 2.5));
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // This one starts at the top (90) and the negative span runs clockwise for 250
            // degrees, to end just below nine o'clock.
            p.drawArc(QRectF(4, 5, 12, 11), 90 * 16, -250 * 16);
            QPolygonF t;
            t << QPointF(2, 6) << QPointF(9, 2) << QPointF(9, 10);
            p.setBrush(QColor(190, 0, 0));
            // No outline, or the thick pen would swell the arrow head.
            p.setPen(Qt::NoPen);
            p.drawPolygon(t);
            break;
        }
        case Bouton::Rafraichir: {
            p.setBrush(Qt::NoBrush);
            // From 30 degrees anticlockwise over 300, which leaves a gap of 60 degrees on the
            // right for the arrow head.
            p.drawArc(QRectF(3, 3, 14, 14), 30 * 16, 300 * 16);
            QPolygonF t;
            t << QPointF(12, 1) << QPointF(18, 5) << QPointF(12, 9);
            p.setBrush(bleu);
            p.drawPolygon(t);
            break;
        }
        case Bouton::Rechercher:
            // drawEllipse fills with the current brush, so the blue set at the top must go for the
            // lens to stay a ring.
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(3, 3, 10, 10));
            p.setPen(QPen(bleu, 3));
            p.drawLine(12, 12, 17, 17);
            break;
    }
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(image);
}

QKeySequence raccourci(Bouton b)
{
    switch (b) {
        case Bouton::Ajouter:
            return QKeySequence(Qt::Key_Insert);
        case Bouton::Supprimer:
            return QKeySequence(Qt::Key_Delete);
        case Bouton::Modifier:
            return QKeySequence(Qt::Key_F2);
        case Bouton::Valider:
            return QKeySequence(Qt::Key_Return);
        case Bouton::Annuler:
            return QKeySequence(Qt::Key_Escape);
        case Bouton::Rafraichir:
            return QKeySequence(Qt::Key_F5);
        case Bouton::Rechercher:
            return QKeySequence(Qt::CTRL | Qt::Key_F);
        case Bouton::Premier:
            return QKeySequence(Qt::CTRL | Qt::Key_Home);
        case Bouton::Dernier:
            return QKeySequence(Qt::CTRL | Qt::Key_End);
        // Precedent, Suivant and Dupliquer end here: an empty sequence means no key.
        default:
            return {};
    }
}

}  // namespace

BarreGestion2::BarreGestion2(TDBGestion2& gestion, QWidget* parent) : QWidget(parent), m_gestion(gestion)
{
    setObjectName(QStringLiteral("DBGestion"));
    auto* disposition = new QHBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->setSpacing(0);
    for (int i = 0; i < kNbBoutons; ++i) {
        const auto b = static_cast<Bouton>(i);
        // A small gap before the fifth and ninth buttons splits the bar into groups.
        if (i == 4 || i == 8) {
            disposition->addSpacing(4);
        }
        auto* bouton = new QToolButton(this);
        bouton->setObjectName(NomBouton(b));
        bouton->setIcon(icone(b));
        bouton->setIconSize(QSize(20, 20));
        bouton->setFixedSize(24, 24);
        bouton->setAutoRaise(true);
        // A click leaves the focus in the field being edited.
        bouton->setFocusPolicy(Qt::NoFocus);
        bouton->setToolTip(InfoBulle(b));
        auto* action = new QAction(InfoBulle(b), this);
        action->setShortcut(raccourci(b));
        action->setShortcutContext(Qt::WindowShortcut);
        if (b == Bouton::Valider) {
            // Replaces the single key set above: Qt sees the main Return and the keypad's Enter as
            // two different keys.
            action->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
        }
        // b is captured by value because it ends with this turn of the loop.
        connect(bouton, &QToolButton::clicked, this, [this, b] { m_gestion.execute(b); });
        connect(action, &QAction::triggered, this, [this, b] { m_gestion.execute(b); });
        m_boutons[static_cast<std::size_t>(i)] = bouton;
        m_actions[static_cast<std::size_t>(i)] = action;
        disposition->addWidget(bouton);
    }
    disposition->addStretch();
    setMinimumSize(251, 26);
    connect(&gestion, &TDBGestion2::OnChangeEtat, this, &BarreGestion2::actualise);
    connect(&gestion, &TDBGestion2::OnChangeElement, this, &BarreGestion2::actualise);
    actualise();
}

void BarreGestion2::installeRaccourcis(QWidget* fenetre)
{
    // The bar stays the owner of the actions: the window only refers to them, and they leave it
    // when the bar is destroyed. The shortcut context makes them answer while that window is
    // active.
    for (QAction* a : m_actions) {
        fenetre->addAction(a);
    }
}

void BarreGestion2::actualise()
{
    const Boutons visibles = m_gestion.boutonsVisibles();
    for (int i = 0; i < kNbBoutons; ++i) {
        const auto b = static_cast<Bouton>(i);
        const bool actif = m_gestion.actif(b);
        // Visibility concerns the button alone; the action follows actif.
        m_boutons[static_cast<std::size_t>(i)]->setVisible(contient(visibles, b));
        m_boutons[static_cast<std::size_t>(i)]->setEnabled(actif);
        m_actions[static_cast<std::size_t>(i)]->setEnabled(actif);
    }
    const db::DataSet* ds = m_gestion.DataSet();
    QString bulle = InfoBulle(Bouton::Dernier);
    // The count is added only for an open dataset whose toutLu is true. The text starts again from
    // InfoBulle each time, so earlier counts do not pile up.
    if (ds != nullptr && ds->Active() && ds->toutLu()) {
        bulle += QStringLiteral("\r\nNb de fiches : %1").arg(ds->RecordCount());
    }
    bouton(Bouton::Dernier)->setToolTip(bulle);
}

}  // namespace velt::saisie
