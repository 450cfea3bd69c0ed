/*
 * Draws the start-up window, advances its gauge and closes it after a minimum time. The clock
 * started in the constructor serves both the fade-in and that minimum time. Statut paints directly
 * because start-up work runs before the event loop, whereas the fades are driven by timers and
 * need the loop. The window deletes itself at the end of FermerApresDemarrage, so it must be
 * created with new and its pointer dropped after that call.
 */
#include "fenetredemarrage.h"

#include "boitesmessages.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace velt {

namespace {
// Shared by the layout's top margin and the painted title, so that the labels start below the
// title.
constexpr int kHauteurTitre = 70;
constexpr int kDureeFonduMs = 256;
const char* const kMentionLegale = "Planification et suivi de production. Tous droits réservés.";
}  // namespace

TFormDemarrage::TFormDemarrage(const QString& nomApplication, const QString& version, bool auPremierPlan, int maximum)
    : QWidget(nullptr,
              Qt::SplashScreen | Qt::FramelessWindowHint | (auPremierPlan ? Qt::WindowStaysOnTopHint : Qt::Widget)),
      m_nom(nomApplication)
{
    setObjectName(QStringLiteral("FormDemarrage"));
    setFixedSize(460, 230);
    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(16, kHauteurTitre + 8, 16, 12);
    auto* versionLabel = new QLabel(QStringLiteral("Version ") + version, this);
    versionLabel->setObjectName(QStringLiteral("version"));
    auto* mention = new QLabel(QString::fromUtf8(kMentionLegale), this);
    mention->setWordWrap(true);
    m_statut = new QLabel(this);
    m_erreur = new QLabel(this);
    m_erreur->setStyleSheet(QStringLiteral("color: #b00000"));
    m_erreur->hide();
    m_jauge = new QProgressBar(this);
    // At least 1, because a range of 0 to 0 would turn the gauge into an endless busy indicator.
    m_jauge->setRange(0, std::max(maximum, 1));
    m_jauge->setValue(0);
    m_jauge->setTextVisible(false);
    for (QWidget* w :
         {static_cast<QWidget*>(versionLabel), static_cast<QWidget*>(mention), static_cast<QWidget*>(m_statut),
          static_cast<QWidget*>(m_erreur), static_cast<QWidget*>(m_jauge)}) {
        disposition->addWidget(w);
    }
    m_creation.start();
    m_dernierPremierPlan.start();
    // Fade in over a quarter of a second, where windows have an opacity at all.
    if (!affichageInteractif()) {
        return;
    }
    setWindowOpacity(0.0);
    auto* fondu = new QTimer(this);
    fondu->setInterval(16);
    connect(fondu, &QTimer::timeout, this, [this, fondu] {
        // The opacity follows the elapsed time and not the number of ticks: 128 ms gives 0.5, and
        // a late tick catches up at once.
        const double alpha = std::min(1.0, static_cast<double>(m_creation.elapsed()) / kDureeFonduMs);
        setWindowOpacity(alpha);
        if (alpha >= 1.0) {
            // Deleted later, since the timer is still running this very handler.
            fondu->deleteLater();
        }
    });
    fondu->start();
}

void TFormDemarrage::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    QFont police = font();
    police.setPointSize(24);
    police.setBold(true);
    p.setFont(police);
    const QRect zone(16, 10, width() - 32, kHauteurTitre - 10);
    p.setPen(QColor(192, 192, 192));
    // The grey shadow is drawn first, three pixels down and right, so that the title covers it.
    p.drawText(zone.translated(3, 3), Qt::AlignLeft | Qt::AlignVCenter, m_nom);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(zone, Qt::AlignLeft | Qt::AlignVCenter, m_nom);
    p.setPen(palette().color(QPalette::Mid));
    // The outline of drawRect falls one pixel beyond the rectangle's size, so without the
    // adjustment the right and bottom edges would be cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

QString TFormDemarrage::statut() const { return m_statut->text(); }

void TFormDemarrage::Statut(const QString& texte)
{
    m_statut->setText(texte);
    // Raises a covered window at most once every three seconds, so that frequent status changes do
    // not keep fighting the user's other windows.
    if (!isActiveWindow() && m_dernierPremierPlan.elapsed() > 3000) {
        raise();
        m_dernierPremierPlan.restart();
    }
    // Paints immediately; a queued update would wait for an event loop that is not running yet
    // during the start.
    repaint();
}

void TFormDemarrage::Erreur(const QString& texte)
{
    m_erreur->setText(texte);
    m_erreur->setVisible(!texte.isEmpty());
}

void TFormDemarrage::Etape()
{
    ++m_etapes;
    // When this start has more steps than the last, the maximum grows with them: a sixth step on a
    // gauge of 5 shows 6 of 6. QProgressBar ignores a value outside its range.
    if (m_etapes > m_jauge->maximum()) {
        m_jauge->setMaximum(m_etapes);
    }
    m_jauge->setValue(m_etapes);
}

void TFormDemarrage::FermerApresDemarrage(int secondes)
{
    m_jauge->hide();
    m_statut->hide();
    // With 2 seconds asked and 700 ms elapsed, 1300 ms remain; after 3500 ms the result is 0 and
    // closing starts as soon as the loop runs.
    const qint64 reste = std::max<qint64>(0, secondes * 1000LL - m_creation.elapsed());
    QTimer::singleShot(static_cast<int>(reste), this, [this] {
        if (!affichageInteractif()) {
            close();
            deleteLater();
            return;
        }
        auto* fondu = new QTimer(this);
        // Shared with the timer's handler, which outlives the function that creates the clock.
        auto debut = std::make_shared<QElapsedTimer>();
        debut->start();
        fondu->setInterval(16);
        connect(fondu, &QTimer::timeout, this, [this, fondu, debut] {
            const qint64 ecoule = debut->elapsed();
            setWindowOpacity(std::max(0.0, 1.0 - static_cast<double>(ecoule) / kDureeFonduMs));
            if (ecoule >= kDureeFonduMs) {
                // Stopped first, so that no further tick closes the window again before its
                // deletion.
                fondu->stop();
                close();
                deleteLater();
            }
        });
        fondu->start();
    });
}

}  // namespace velt
