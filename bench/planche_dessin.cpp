// The planning board's drawing: 5,000 orders visible on 50 lines painted into
// a 1920 × 1080 image, beside the bare cost of filling the same rectangles with
// no text in the same run; and one drag step over a line of 2,000 orders (the
// engine's acceptance of the line and the board repainted as the screen does).
#include "planche_bench.h"
#include "planchewidget.h"
#include "planningktr.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace velt::planning;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    constexpr Instant kLundi = 46370;
    TPlanningKTR p;
    p.Maintenant = kLundi + 0.5;
    const int nbLignes = 50;
    // 100 orders per line in the week shown (5,000 visible), and 1,950 more on
    // line 1 further on, so that it holds 2,000.
    bench::RemplitPlanche(
        p, nbLignes, [](int l) { return l == 1 ? 2050 : 100; },
        [&](TUnOfKTR& of, int, int i) {
            of.RefProduit = "Article " + std::to_string(of.CleOF % 37);
            of.Couleur1 = 0xFFD8A0;
            of.Couleur2 = 0xE0FFFF;
            of.m_debutOF = of.m_debutProduction = kLundi + i * (5.0 / 100);
        });
    TPlancheWidget planche(p);
    planche.resize(1920, 1080);
    GeometriePlanche& g = planche.geometrie();
    g.PlageDebut = kLundi;
    g.PlageFin = kLundi + 7;
    g.HauteurMiniLigne = 18;
    planche.actualise();
    int visibles = 0;
    for (int l = 1; l <= nbLignes; ++l) {
        for (TBaseOF* of : p.Liste.liste(l)->ofs) {
            const QRect r = g.rectangle(*of);
            visibles += !r.isEmpty() && r.top() < 1080 ? 1 : 0;
        }
    }
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const int tours = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    RenduPlanche rendu(p, g, planche.options());
    QElapsedTimer chrono;
    {
        QPainter painter(&image);
        rendu.dessine(painter, p.Maintenant);  // warm the fonts and brushes
    }
    // Each full paint beside a bare one, alternately, so that the machine's
    // changing pace weighs on both alike; medians of each.
    std::vector<double> complets;
    std::vector<double> nus;
    for (int t = 0; t < tours; ++t) {
        chrono.restart();
        {
            QPainter painter(&image);
            rendu.dessine(painter, p.Maintenant);
        }
        complets.push_back(chrono.nsecsElapsed() / 1e6);
        // The bare cost: the same rectangles filled, nothing else.
        chrono.restart();
        {
            QPainter painter(&image);
            for (int l = 1; l <= nbLignes; ++l) {
                for (TBaseOF* of : p.Liste.liste(l)->ofs) {
                    const QRect r = g.rectangle(*of);
                    if (!r.isEmpty()) {
                        painter.fillRect(r, QColor(160, 216, 255));
                    }
                }
            }
        }
        nus.push_back(chrono.nsecsElapsed() / 1e6);
    }
    const auto mediane = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double dessin = mediane(complets);
    const double nu = mediane(nus);
    std::printf("board of %d lines, %d orders visible at 1920x1080 (%d rows on screen)\n", nbLignes, visibles,
                static_cast<int>(g.lignes().size()));
    std::printf("full paint (median):       %7.2f ms\n", dessin);
    std::printf("bare rectangles, no text:  %7.2f ms   (ratio %.1f)\n", nu, dessin / nu);
    // One drag step over line 1 (2,000 orders): acceptance and the repaint.
    TUnOF* deplace = p.Liste.liste(2)->ofs.front()->OFReel();
    planche.deplaceDepuisAttente(deplace, QPoint(600, g.lignes()[0].y + 4));
    {
        QPainter painter(&image);
        planche.peins(painter);  // the first step draws the board under the bar
    }
    chrono.restart();
    for (int t = 0; t < tours; ++t) {
        planche.survole(QPoint(600 + t * 7, g.lignes()[0].y + 4));
        QPainter painter(&image);
        planche.peins(painter);
    }
    std::printf("one drag step (line of %zu orders): %7.2f ms\n", p.Liste.liste(1)->ofs.size(),
                chrono.nsecsElapsed() / 1e6 / tours);
    return 0;
}
