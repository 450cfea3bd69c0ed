// The load curve: the step function of 10,000 orders spread over a year on 20
// lines, then one repaint of the strip 1920 px wide with the board showing the
// whole year. Both together are what a scroll or a drag step costs the curve.
#include "courbewidget.h"
#include "planche_bench.h"
#include "planchewidget.h"
#include "planningktr.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace velt::planning;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    constexpr Instant kDebut = 46370;
    TPlanningKTR p;
    p.Maintenant = kDebut;
    const int nbLignes = 20;
    const int parLigne = 500;
    const int cle = bench::RemplitPlanche(
        p, nbLignes, [](int) { return parLigne; },
        [](TUnOfKTR& of, int l, int i) {
            of.m_quantite = 50 + (of.CleOF * 37) % 200;
            of.NbPersonneTheo = 1 + of.CleOF % 4;
            // Staggered per line, so that no two lines change at the same instant.
            of.m_debutOF = of.m_debutProduction = kDebut + i * (365.0 / parLigne) + l * 0.017;
        });
    TPlancheWidget planche(p);
    planche.resize(1920, 900);
    GeometriePlanche& g = planche.geometrie();
    g.PlageDebut = kDebut;
    g.PlageFin = kDebut + 365;
    planche.actualise();
    TCourbePlanningKTR courbe(p, planche);
    courbe.resize(1920, 150);
    QImage image(1920, 150, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        courbe.dessine(painter, image.size());  // warm the fonts
    }
    std::vector<int> lignes;
    for (int l = 1; l <= nbLignes; ++l) {
        lignes.push_back(l);
    }
    const int tours = 20;
    std::printf("%d orders on %d lines over 365 days, strip 1920x150\n", cle, nbLignes);
    const std::pair<TTypeCourbe, const char*> types[] = {{TTypeCourbe::tcChargePersonnel, "staff"},
                                                         {TTypeCourbe::tcChargeMachine, "machine hours"},
                                                         {TTypeCourbe::tcChargeMachinePlus, "machine and potential"}};
    for (const auto& [type, nom] : types) {
        courbe.setTypeCourbe(type);
        QElapsedTimer chrono;
        chrono.start();
        // Into a kept buffer, as the strip does at each repaint.
        std::vector<Palier> paliers;
        for (int t = 0; t < tours; ++t) {
            courbe.courbe().paliers(paliers, p, lignes, kDebut, kDebut + 365);
        }
        const std::size_t nbPaliers = paliers.size();
        const double calcul = chrono.nsecsElapsed() / 1e6 / tours;
        chrono.restart();
        for (int t = 0; t < tours; ++t) {
            QPainter painter(&image);
            courbe.dessine(painter, image.size());
        }
        const double total = chrono.nsecsElapsed() / 1e6 / tours;
        std::printf("%-22s %6zu steps  step function %6.2f ms   repaint (steps included) %6.2f ms\n", nom, nbPaliers,
                    calcul, total);
    }
    return 0;
}
