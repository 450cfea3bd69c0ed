/*
 * Shows the progress of a planning load. The loader calls etape for each step; it updates the text
 * and gauge, shows the window when needed, then decides whether to repaint now. repeint records
 * the tick and etape the quarter, which the next call compares against.
 */
#include "formchargeplanning.h"

#include "core/horloge.h"
#include "dbplanning.h"
#include "ui/saisie/controles.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velt::planning {

TFormChargePlanning::TFormChargePlanning(Horloge& horloge, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_horloge(horloge)
{
    setObjectName(QStringLiteral("FormChargePlanning"));
    setWindowTitle(QStringLiteral("Planning"));
    auto* disposition = new QVBoxLayout(this);
    disposition->addWidget(new QLabel(QStringLiteral("Préparation du planning ..."), this));
    m_texte = new QLabel(this);
    m_texte->setMinimumWidth(300);
    disposition->addWidget(m_texte);
    m_jauge = new saisie::TMaJauge(this);
    m_jauge->setFixedHeight(16);
    disposition->addWidget(m_jauge);
}

QString TFormChargePlanning::texte() const { return m_texte->text(); }
int TFormChargePlanning::position() const { return m_jauge->Position(); }
int TFormChargePlanning::maximum() const { return m_jauge->Max(); }

void TFormChargePlanning::repeint()
{
    ++m_repeints;
    m_dernierRepeint = m_horloge.tick();
    // repaint draws at once, where update would wait for the event loop.
    repaint();
}

void TFormChargePlanning::etape(int quoi, int nb, int max)
{
    if (quoi == static_cast<int>(EtapeChargement::Fermer)) {
        hide();
        return;
    }
    if (quoi == static_cast<int>(EtapeChargement::Repeindre)) {
        repeint();
        return;
    }
    if (quoi != static_cast<int>(EtapeChargement::Jauge)) {
        m_texte->setText(TexteEtape(quoi));
    }
    if (max > 0) {
        if (m_jauge->Max() != max) {
            m_jauge->setMax(max);
            // No real quarter equals -1, so a new maximum forces a repaint in this same call.
            m_dernierQuart = -1;
        }
        m_jauge->setPosition(nb);
    }
    if (!isVisible()) {
        show();
    }
    // Integer division gives the quarter: with max 200, nb 49 gives 0 and nb 50 gives 1. A zero
    // max must not be divided by.
    const int quart = max > 0 ? nb * 4 / max : 0;
    if (EcartTick(m_dernierRepeint, m_horloge.tick()) >= 200 || quart != m_dernierQuart) {
        m_dernierQuart = quart;
        repeint();
    }
}

}  // namespace velt::planning
