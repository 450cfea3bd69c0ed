// Figures of the planning engine: the full computation of every order's dates
// on boards of 1,000 to 100,000 orders, against a bare forward pass over the same
// calendars; one interactive move on a line of 2,000 orders; memory per order.
#include "planningktr.h"

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

using namespace velt::planning;

namespace {

constexpr Instant kDebut = 46370;  // a Monday
constexpr double kHeure = 1.0 / 24;

long residentKo()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double secondes(std::chrono::steady_clock::time_point depuis)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - depuis).count();
}

// Three shifts on weekdays, closed at the weekend, and a closed day every five weeks.
void calendrier(TPlanning& p, int code)
{
    p.AjoutePointHebdo(code, PointHebdo{1, 0, 0, 0, 0, 0});
    p.AjoutePointHebdo(code, PointHebdo{2, 0, 100, 0, 0, 1});
    p.AjoutePointHebdo(code, PointHebdo{7, 0, 0, 0, 0, 0});
    for (int semaine = 3; semaine < 520; semaine += 5) {
        p.AjoutePeriodeSpeciale(code, PeriodeSpeciale{kDebut + semaine * 7 + 2, kDebut + semaine * 7 + 3, 0, 0, 0, 0});
    }
}

struct Planche {
    TPlanningKTR p;
    std::vector<TUnOfKTR*> ofs;
};

void remplit(Planche& planche, int nbLignes, int nbOF, std::mt19937& hasard)
{
    TPlanningKTR& p = planche.p;
    p.Maintenant = kDebut;
    p.Preparation = true;
    for (int l = 1; l <= nbLignes; ++l) {
        p.AjouteLigne({l, "Ligne " + std::to_string(l)});
        calendrier(p, l);
    }
    std::vector<Instant> suivant(static_cast<std::size_t>(nbLignes) + 1, kDebut);
    std::uniform_int_distribution<int> quantite(1000, 20000);
    std::uniform_real_distribution<double> decalage(-0.05, 0.1);
    planche.ofs.reserve(static_cast<std::size_t>(nbOF));
    for (int i = 0; i < nbOF; ++i) {
        auto of = std::make_unique<TUnOfKTR>();
        of->CleOF = i + 1;
        of->NumeroOF = "OF" + std::to_string(i + 1);
        of->m_quantite = quantite(hasard);
        of->CadenceOF = 60;
        of->TypeFrequenceOF = 1;
        of->EtatOF = TEtatOF::eoPlannifie;
        const int ligne = i % nbLignes + 1;
        // Loaded positions: roughly in sequence, some overlapping, some with gaps.
        Instant& t = suivant[static_cast<std::size_t>(ligne)];
        of->m_debutOF = of->m_debutProduction = t;
        t += of->m_quantite / (60 * 1440) * 1.4 + decalage(hasard);
        of->CodeLigne = ligne;
        planche.ofs.push_back(static_cast<TUnOfKTR*>(p.AjouteOF(std::move(of))));
    }
    for (int l = 1; l <= nbLignes; ++l) {
        p.Liste.liste(l)->trie();
    }
    p.Preparation = false;
}

double calculComplet(Planche& planche)
{
    const auto debut = std::chrono::steady_clock::now();
    for (int i = 0; i < planche.p.NbLignes(); ++i) {
        planche.p.ResoutLigne(*planche.p.LigneIndex(i), false);
    }
    return secondes(debut);
}

// Each order's end is its start plus its production time through the calendar,
// one after the other per line: no checks, no changeovers, no events.
double plancher(Planche& planche)
{
    const auto debut = std::chrono::steady_clock::now();
    double controle = 0;
    for (int i = 0; i < planche.p.NbLignes(); ++i) {
        TUneLigne& ligne = *planche.p.LigneIndex(i);
        TOFOrdonne* liste = planche.p.Liste.liste(ligne.CodePoste);
        Instant t = kDebut;
        for (TBaseOF* of : liste->ofs) {
            const TUnOF& r = *of->OFReel();
            t = ligne.Calendrier.CalculDate(DureeQuantite(r.Quantite(), r.CadenceOF, r.TypeFrequenceOF), t);
        }
        controle += t;
    }
    if (controle < 0) {
        std::puts("?");
    }
    return secondes(debut);
}

}  // namespace

int main()
{
    std::mt19937 hasard(20261213);
    std::printf("Full computation of every order's dates (resolve every line) against the floor\n");
    std::printf("%8s %6s %12s %12s %8s\n", "orders", "lines", "full (ms)", "floor (ms)", "ratio");
    double temps[2][3] = {};
    const int tailles[] = {1000, 10000, 100000};
    const int lignes[] = {50, 500};
    for (int l = 0; l < 2; ++l) {
        for (int t = 0; t < 3; ++t) {
            Planche planche;
            remplit(planche, lignes[l], tailles[t], hasard);
            const double complet = calculComplet(planche);
            // Positions are now consistent: compute again, which is the steady case.
            const double complet2 = calculComplet(planche);
            const double base = plancher(planche);
            temps[l][t] = complet2;
            std::printf("%8d %6d %12.2f %12.2f %8.2f   (first pass from the loaded positions: %.2f ms)\n", tailles[t],
                        lignes[l], complet2 * 1000, base * 1000, complet2 / base, complet * 1000);
        }
        std::printf("growth time(100,000) / time(10,000) on %d lines: %.2f\n", lignes[l], temps[l][2] / temps[l][1]);
    }

    {
        Planche planche;
        remplit(planche, 1, 2000, hasard);
        calculComplet(planche);
        TPlanningKTR& p = planche.p;
        const int essais = 50;
        const auto debut = std::chrono::steady_clock::now();
        for (int i = 0; i < essais; ++i) {
            // The last order of the line dropped at its front, the line recomputed.
            TBaseOF* of = p.Liste.OFIndex(1, p.Liste.NbOF(1) - 1);
            p.Planifie(of, 1, p.Liste.DebutLigne(1));
        }
        std::printf("One move on a line of 2,000 orders (drop at its front, line recomputed): %.3f ms per move\n",
                    secondes(debut) * 1000 / essais);
    }

    {
        const long avant = residentKo();
        auto planche = std::make_unique<Planche>();
        remplit(*planche, 50, 100000, hasard);
        calculComplet(*planche);
        const long apres = residentKo();
        std::printf("Memory: %.0f bytes per order (100,000 orders on 50 lines, resident size)\n",
                    (apres - avant) * 1024.0 / 100000);
        std::printf("sizeof(TUnOfKTR) = %zu bytes\n", sizeof(TUnOfKTR));
    }
    return 0;
}
