/*
 * Prints the span of time shown on screen, over as many pages as the lines need, to any paged
 * device or a PDF. The screen's geometry is copied and refitted to the page, the lines are divided
 * into pages, and RenduPlanche draws each page's share. The page count and the drawing both go
 * through geometrie() and premieresLignes(), so they agree as long as they are given the same page
 * rectangle.
 */
#include "impression.h"

#include "planningktr.h"

#include <QDateTime>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velt::planning {

ImpressionPlanning::ImpressionPlanning(const TPlanningKTR& planning, const GeometriePlanche& ecran,
                                       const OptionsPlanche& options, const QString& atelier)
    : m_planning(planning), m_ecran(ecran), m_options(options), m_atelier(atelier)
{
    // A font set in points reports a pixel size of -1. Fixing it in pixels stops the device's
    // resolution from changing the text's proportions: 9 points become 12 pixels.
    if (m_options.Police.pixelSize() <= 0) {
        // As the screen shows it at 96 dots per inch.
        m_options.Police.setPixelSize(
            std::max(1, static_cast<int>(std::lround(m_options.Police.pointSizeF() * 96 / 72))));
    }
    m_options.Textes = std::make_shared<CacheTextes>();  // laid out for this device, not the screen
}

std::pair<Instant, Instant> ImpressionPlanning::plage(const QRect& page) const
{
    double echelle = 1;
    const GeometriePlanche g = geometrie(page, echelle);
    return {g.DebutAffiche(), g.FinAffiche()};
}

// Also returns, through echelle, the device pixels per layout unit. A page 3200 pixels wide gives
// 2 and is laid out 1600 units wide; a page under 1600 is not enlarged.
GeometriePlanche ImpressionPlanning::geometrie(const QRect& page, double& echelle) const
{
    // The board as on screen, scaled to the page: the span the screen shows
    // (its zoom and scroll turned into a range), more room.
    GeometriePlanche g = m_ecran;
    // The visible span becomes the full range, so zoom and scroll go back to neutral and the page
    // shows the same dates.
    g.PlageDebut = m_ecran.DebutAffiche();
    g.PlageFin = m_ecran.FinAffiche();
    g.Zoom = 1;
    g.PosScrollBarHor = 0;
    echelle = std::max(1.0, page.width() / 1600.0);
    // The title strip is taken off before scaling, in device pixels. dessinePage() uses the same
    // fraction, and the two must stay equal for the board to fit under the title.
    const int titre = page.height() / 14;
    g.Taille = QSize(static_cast<int>(page.width() / echelle), static_cast<int>((page.height() - titre) / echelle));
    g.DecalageVertical = 0;
    g.HauteurMiniLigne = 36;
    g.disposeLignes(m_planning);
    return g;
}

// Returns the index of the first line of each page. With room for 100, three lines of 40 give 0
// and 2. The initial 0 stays even without lines, so there is at least one page, bearing just the
// title.
std::vector<std::size_t> ImpressionPlanning::premieresLignes(const GeometriePlanche& g)
{
    // Whole lines only, as many as their heights allow (a line taller than a
    // page gets a page of its own).
    std::vector<std::size_t> premieres{0};
    int hauteur = 0;
    for (std::size_t i = 0; i < g.lignes().size(); ++i) {
        const int h = g.lignes()[i].hauteur;
        if (hauteur > 0 && hauteur + h > g.hauteurGraphique()) {
            premieres.push_back(i);
            hauteur = 0;
        }
        hauteur += h;
    }
    return premieres;
}

int ImpressionPlanning::nbPages(const QRect& page) const
{
    double echelle = 1;
    return static_cast<int>(premieresLignes(geometrie(page, echelle)).size());
}

// The index counts from 0, and one outside the pages draws the title alone. The painter's state is
// saved and restored, so the caller's font, transform and clip come back unchanged.
void ImpressionPlanning::dessinePage(QPainter& p, const QRect& page, int index) const
{
    double echelle = 1;
    const GeometriePlanche g = geometrie(page, echelle);
    const std::vector<std::size_t> premieres = premieresLignes(g);
    const int titre = page.height() / 14;
    p.save();
    p.fillRect(page, Qt::white);
    QFont police = m_options.Police;
    police.setPixelSize(std::max(10, titre / 3));
    police.setBold(true);
    p.setFont(police);
    p.setPen(Qt::black);
    p.drawText(QRect(page.left() + titre / 3, page.top(), page.width(), titre), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Planning - %1 - %2 - page %3/%4")
                   .arg(m_atelier, QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")))
                   .arg(index + 1)
                   .arg(static_cast<int>(premieres.size())));
    // Moving before scaling keeps the offset in device pixels; the other way round it would be
    // multiplied by the scale.
    p.translate(page.left(), page.top() + titre);
    p.scale(echelle, echelle);
    if (index >= 0 && static_cast<std::size_t>(index) < premieres.size() && !g.lignes().empty()) {
        const std::size_t premiere = premieres[static_cast<std::size_t>(index)];
        const std::size_t suivante = static_cast<std::size_t>(index) + 1 < premieres.size()
                                         ? premieres[static_cast<std::size_t>(index) + 1]
                                         : g.lignes().size();
        // The page is drawn as the full board scrolled up by the height of the lines on earlier
        // pages, which brings its first line right under the time scale. The layout has to be
        // redone for the new offset to reach the lines' positions.
        GeometriePlanche bande = g;
        bande.BorneDecalage = false;  // the last page starts at its own first line too
        bande.DecalageVertical = g.lignes()[premiere].y - g.hauteurEchelle();
        bande.disposeLignes(m_planning);
        // Nothing of the next page's first line at this one's foot.
        const auto& derniere = bande.lignes()[suivante - 1];
        p.setClipRect(QRect(0, 0, bande.Taille.width(), derniere.y + derniere.hauteur));
        RenduPlanche(m_planning, bande, m_options).dessine(p, m_planning.Maintenant);
    }
    p.restore();
}

int ImpressionPlanning::imprime(QPagedPaintDevice& sortie) const
{
    // Set before the painter opens, so that the viewport read below is already that of the
    // landscape page.
    sortie.setPageOrientation(QPageLayout::Landscape);
    QPainter p(&sortie);
    const QRect page = p.viewport();
    const int pages = nbPages(page);
    for (int i = 0; i < pages; ++i) {
        // The device starts on its first page, so a new one is asked for only between pages;
        // otherwise the output would begin with a blank sheet.
        if (i > 0) {
            sortie.newPage();
        }
        dessinePage(p, page, i);
    }
    return pages;
}

bool ImpressionPlanning::exportePdf(const QString& chemin) const
{
    QPdfWriter pdf(chemin);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // Size and resolution come before imprime(), which opens the painter and takes the page's
    // pixel dimensions from them.
    pdf.setResolution(150);
    pdf.setTitle(QStringLiteral("Planning"));
    return imprime(pdf) > 0;
}

}  // namespace velt::planning
