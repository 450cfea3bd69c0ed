#pragma once

#include "geometrie.h"
#include "rendu.h"

#include <QRect>
#include <QString>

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
    const OptionsPlanche& m_options;
    QString m_atelier;
};

}  // namespace velt::planning
