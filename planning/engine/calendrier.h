#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velt::planning {

// Instants in days since 30 December 1899, the time of day as the fraction;
// durations in days.
using Instant = double;
using Duree = double;

constexpr double kPasCalendrier = 0.00069;  // probe past a period boundary
constexpr int kLimiteMarche = 50;           // periods walked without working time
constexpr int kLimiteErreurs = 3;           // failed walks before a calendar is ignored
constexpr double kFinOuverte = 3650;        // end of the only period of a line without calendar
constexpr std::uint32_t kCouleurAucune = 0x1FFFFFFF;

// Day of the week of an instant, 1 for Sunday to 7 for Saturday (30/12/1899 was a Saturday).
int JourSemaine(Instant t);

// From this day and time on, every week, the line is in this state.
struct PointHebdo {
    int Jour = 1;          // 1 Sunday .. 7 Saturday
    double Heure = 0;      // fraction of a day
    int Efficacite = 100;  // percent; 0 closed
    std::uint32_t Couleur = 0;
    int Motif = 0;
    int Etat = 0;
};

// A dated period that overrides the week on [Debut, Fin).
struct PeriodeSpeciale {
    Instant Debut = 0;
    Instant Fin = 0;
    int Efficacite = 0;
    std::uint32_t Couleur = 0;
    int Motif = 0;
    int Etat = 0;
};

struct Periode {
    Instant debut = 0;
    int efficacite = 100;
    int speciale = -1;          // index of the special period, -1 for the week
    int hebdo = -1;             // index of the weekly point in force
    bool avantPremier = false;  // before the week's first point: the last point holds
    bool ouvre() const { return efficacite > 0; }
};

// The working calendar of one line. Walks never throw and never run for ever: a
// walk through time that never opens ends with a message and a plain addition,
// and after three such failures the calendar is ignored.
class TCalendrier {
public:
    std::string NomLigne;
    int NbErreurs = 0;
    // Where the walk's messages go (a box in the window, a list in tests).
    std::function<void(const std::string&)> message;

    void ajoutePointHebdo(const PointHebdo& point, int index = -1);
    void ajoutePeriodeSpeciale(const PeriodeSpeciale& periode);
    void videPointsHebdo() { m_hebdo.clear(); }
    void videPeriodesSpeciales()
    {
        m_speciales.clear();
        m_finMax.clear();
    }
    const std::vector<PointHebdo>& PeriodesHebdo() const { return m_hebdo; }
    const std::vector<PeriodeSpeciale>& PeriodesSpeciales() const { return m_speciales; }
    bool vide() const { return m_hebdo.empty() && m_speciales.empty(); }

    Periode PeriodeA(Instant t) const;
    Instant FinPeriode(Instant t, const Periode& periode) const;

    // When `duree` of working time counted from `debut` is used up (backwards for
    // a negative duration); 0 gives the first working instant at or after `debut`.
    Instant CalculDate(Duree duree, Instant debut);
    // Working time between two instants; 0 when `fin` is before `debut`.
    Duree TempsTravail(Instant debut, Instant fin);

private:
    Instant echec(Duree duree, Instant debut, int boucle);
    // The special period in force at t: of those covering it, the one that
    // started last (a short period inside a longer one wins, and the longer
    // one holds again after it); -1 none.
    int speciale(Instant t) const;
    // The first special period starting after t (its index; the size when none).
    std::size_t prochaineSpeciale(Instant t) const;

    std::vector<PointHebdo> m_hebdo;
    std::vector<PeriodeSpeciale> m_speciales;
    std::vector<Instant> m_finMax;  // the latest end of the periods up to each one
    bool m_ignoreAnnonce = false;
};

}  // namespace velt::planning
