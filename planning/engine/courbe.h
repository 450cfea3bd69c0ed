#pragma once

#include "planning.h"

#include <string>
#include <utility>
#include <vector>

namespace velt::planning {

enum class TTypeCourbe { tcChargePersonnel = 0, tcChargeMachine = 1, tcChargeMachinePlus = 2 };

// One step of the load curve: an interval during which nothing changes.
struct Palier {
    Instant Debut = 0;
    Instant Fin = 0;
    double ChargeTheo = 0;
    double ChargeReel = 0;
    double Potentiel = 0;
    int NbMachineOuverte = 0;
};

// An order being dragged, counted where the mouse holds it instead of where it is.
struct DeplacementCourbe {
    const TUnOF* of = nullptr;
    int ligne = -1;
    Instant debut = 0;
    Instant fin = 0;
};

// The load the planned orders put on the shown lines, as a step function over
// time: staff (the orders' people) or machine hours per day (24 × the rate
// coefficient), with the potential of the open machines. Built by one sweep
// over the change points (orders' starts and ends, calendar changes), never on
// a time grid, so a year of 10,000 orders costs one sort.
class CourbeCharge {
public:
    TTypeCourbe Type = TTypeCourbe::tcChargeMachine;
    bool CalendrierAZero = false;  // an order on a closed line counts 0

    // The steps from `debut` to `fin` over the given lines (display codes).
    std::vector<Palier> paliers(const TPlanning& planning, const std::vector<int>& lignes, Instant debut, Instant fin,
                                const DeplacementCourbe& deplacement = {}) const;
    // The same into a buffer the caller keeps, for a repaint at every mouse move.
    void paliers(std::vector<Palier>& resultat, const TPlanning& planning, const std::vector<int>& lignes,
                 Instant debut, Instant fin, const DeplacementCourbe& deplacement = {}) const;
    // The highest value of each kind over the steps.
    static Palier extremes(const std::vector<Palier>& paliers);

    double contribution(const TUnOF& of) const;
    double poidsLigne() const { return 24; }
    std::string titre() const;

    // The top of the scale and its grid step.
    static double hautEchelle(double maximum);
    static double pasGrille(double haut);
};

// One entry of a workshop's weekly team shifts: from this day (1 Sunday .. 7)
// and hour on, this team works, until the next entry.
struct EquipeSemaine {
    int Jour = 1;
    double HeureDebut = 0;  // fraction of a day
    int CodeEquipe = 0;
};

// The team shift an instant falls in: [start, end). The entries must be sorted
// by day then hour; none (0, 0) without entries.
std::pair<Instant, Instant> EquipeContenant(const std::vector<EquipeSemaine>& equipes, Instant x);

// The export of the curve per team shift over [debut, fin]: the header then
// one row per shift, minima and maxima of the steps it overlaps.
std::vector<std::string> ExportParEquipe(const CourbeCharge& courbe, const std::vector<Palier>& paliers,
                                         const std::vector<EquipeSemaine>& equipes, Instant debut, Instant fin);

}  // namespace velt::planning
