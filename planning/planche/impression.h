#pragma once

#include "geometrie.h"
#include "rendu.h"

#include <QRect>
#include <QString>

#include <utility>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace velt::planning {

class TPlanningKTR;

// The printed planning: the board as on screen (same span), scaled to the
// page, whole lines per page, landscape, with the workshop and the date in a
// title.
class ImpressionPlanning {
public:
    ImpressionPlanning(const TPlanningKTR& planning, const GeometriePlanche& ecran, const OptionsPlanche& options,
                       const QString& atelier);

    int nbPages(const QRect& page) const;
    // The span a page shows: the screen's, whatever its zoom and scroll.
    std::pair<Instant, Instant> plage(const QRect& page) const;
    void dessinePage(QPainter& p, const QRect& page, int index) const;
    // Every page into a printer or a PDF; the number of pages.
    int imprime(QPagedPaintDevice& sortie) const;
    bool exportePdf(const QString& chemin) const;

private:
    GeometriePlanche geometrie(const QRect& page, double& echelle) const;
    // The first line of each page.
    static std::vector<std::size_t> premieresLignes(const GeometriePlanche& g);

    const TPlanningKTR& m_planning;
    const GeometriePlanche& m_ecran;
    // The screen's options with the font in pixels of the board: a point size
    // would grow with the printer's resolution on top of the page's scale.
    OptionsPlanche m_options;
    QString m_atelier;
};

}  // namespace velt::planning
