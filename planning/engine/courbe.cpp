/*
 * Turns the orders and calendars of a set of lines into a load curve made of steps, and writes
 * that curve out as semicolon-separated rows. CourbeCharge::paliers collects the openings,
 * closings, starts and ends as events, sorts them by time and sweeps them once, with contribution
 * giving the weight of each order. ExportParEquipe then takes the finished steps and groups them
 * by the shifts that EquipeContenant finds, or writes them one by one when there are no shifts.
 * The shifts must be listed in day and time order, since each one ends where the next begins.
 */
#include "courbe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velt::planning {

namespace {

constexpr double kAvantFin = 0.0001;  // an order stops counting 8.64 s before its end

// Either a calendar event, with a charge of 0, or a load event, with an ouverture of 0. Each kind
// is pushed in pairs that cancel out, so a line returns to its earlier state after the second
// event.
struct Evenement {
    Instant t;
    int ligne;      // index in the line table
    double charge;  // change of the line's load
    int ouverture;  // +1 opens the line, -1 closes it, 0 none
};

// The open intervals of a line's calendar over [debut, fin].
std::vector<std::pair<Instant, Instant>> ouvertures(const TCalendrier& calendrier, Instant debut, Instant fin)
{
    std::vector<std::pair<Instant, Instant>> r;
    // A line without calendar is open over the whole window, given as one interval.
    if (calendrier.vide()) {
        r.emplace_back(debut, fin);
        return r;
    }
    Instant t = debut;
    for (int garde = 0; t < fin && garde < 200000; ++garde) {
        // The state just after t: at a change point itself, rounding may still
        // give the period that ends there.
        const Periode p = calendrier.PeriodeA(t + kPasCalendrier);
        Instant f = calendrier.FinPeriode(t + kPasCalendrier, p);
        // Forces the walk forward when rounding puts the end at or before t; otherwise it would
        // stay on the same instant until the guard runs out.
        if (f <= t) {
            f = t + kPasCalendrier;
        }
        if (p.ouvre()) {
            // Two open periods that touch, such as 100 % followed by 80 %, become one interval, so
            // the line does not close and reopen between them.
            if (!r.empty() && std::abs(r.back().second - t) < 1e-9) {
                r.back().second = std::min(f, fin);
            } else {
                r.emplace_back(t, std::min(f, fin));
            }
        }
        t = f;
    }
    return r;
}

std::string date(Instant t, bool heure)
{
    // Rounded to the second first, so that an instant just before midnight gives
    // the next day at 00:00:00, not the day before.
    const long long total = std::llround(t * 86400);
    // Division rounded down, also before day 0: a total of -1 second gives day -1, and the time of
    // day is then 86399 s, that is 23:59:59.
    const long long jours = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    // Civil date from the days since 30/12/1899 (Gregorian, through the Julian day).
    long long a = jours + 2415019 + 32044;
    const long long b = (4 * a + 3) / 146097;
    const long long c = a - 146097 * b / 4;
    const long long d = (4 * c + 3) / 1461;
    const long long e = c - 1461 * d / 4;
    // Months are counted from March, which puts the leap day at the end of the year. For 1 January
    // 1900 m is 10: the month becomes 10 + 3 - 12 = 1, and m / 10 adds one to the year.
    const long long m = (5 * e + 2) / 153;
    const int jour = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    const int mois = static_cast<int>(m + 3 - 12 * (m / 10));
    const int annee = static_cast<int>(100 * b + d - 4800 + m / 10);
    char texte[32];
    if (heure) {
        const long long secondes = total - jours * 86400;
        std::snprintf(texte, sizeof texte, "%02lld:%02lld:%02lld", secondes / 3600, (secondes / 60) % 60,
                      secondes % 60);
    } else {
        std::snprintf(texte, sizeof texte, "%02d/%02d/%04d", jour, mois, annee);
    }
    return texte;
}

std::string nombre(double v)
{
    // "#,##0.00" with the French grouping.
    char brut[64];
    // The sign is left out until the end, so that it is not grouped like a digit: -123 would
    // otherwise become "- 123".
    std::snprintf(brut, sizeof brut, "%.2f", std::abs(v));
    std::string entier = brut;
    const std::string decimales = entier.substr(entier.size() - 2);
    entier.resize(entier.size() - 3);
    // Spaces go in from the right, so the positions still to come stay valid: 1234567 becomes
    // "1234 567", then "1 234 567".
    for (int i = static_cast<int>(entier.size()) - 3; i > 0; i -= 3) {
        entier.insert(static_cast<std::size_t>(i), " ");
    }
    return (v < 0 ? "-" : "") + entier + "," + decimales;
}

}  // namespace

double CourbeCharge::contribution(const TUnOF& of) const
{
    const auto* ktr = dynamic_cast<const TUnOfKTR*>(&of);
    if (Type == TTypeCourbe::tcChargePersonnel) {
        // An order that is not a TUnOfKTR carries no staff figure and weighs nothing on this
        // curve.
        return ktr != nullptr ? ktr->NbPersonneTheo : 0;
    }
    if (ktr != nullptr) {
        // The rfind from position 0 tests the prefix: a trial is left out when its number also
        // begins with "ESS". Operation "95" is left out in every case.
        if ((ktr->Essai && of.NumeroOF.rfind("ESS", 0) == 0) || ktr->OperationGPAO == "95") {
            return 0;
        }
        // A coefficient of zero or less counts as 1, so the order still weighs 24; a coefficient
        // of 1.5 gives 36.
        return 24 * (ktr->CoeffCadence > 0 ? ktr->CoeffCadence : 1.0);
    }
    return 24;
}

std::string CourbeCharge::titre() const
{
    return Type == TTypeCourbe::tcChargePersonnel ? "Charge personnel" : "Charge machine";
}

// At least 1, so that an empty curve still has a scale with some height.
double CourbeCharge::hautEchelle(double maximum) { return maximum < 1 ? 1 : maximum; }

// Keeps the grid under ten intervals: a height of 25 gives a step of 3, a height of 10 a step of
// 2.
double CourbeCharge::pasGrille(double haut) { return haut < 10 ? 1 : std::floor(haut / 10) + 1; }

std::vector<Palier> CourbeCharge::paliers(const TPlanning& planning, const std::vector<int>& lignes, Instant debut,
                                          Instant fin, const DeplacementCourbe& deplacement) const
{
    std::vector<Palier> resultat;
    paliers(resultat, planning, lignes, debut, fin, deplacement);
    return resultat;
}

// Fills resultat with adjoining steps from debut to fin, neighbours of equal values merged; it
// stays empty when fin is not after debut. The caller's vector is cleared but keeps its capacity,
// which suits repeated calls.
void CourbeCharge::paliers(std::vector<Palier>& resultat, const TPlanning& planning, const std::vector<int>& lignes,
                           Instant debut, Instant fin, const DeplacementCourbe& deplacement) const
{
    resultat.clear();
    // Kept from one call to the next: a drag recomputes the curve at every mouse
    // move, and a fresh buffer of this size costs more in page faults than the sweep.
    thread_local std::vector<Evenement> evenements;
    evenements.clear();
    auto& liste = const_cast<TListeOF&>(planning.Liste);
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        const int code = lignes[i];
        const TUneLigne* ligne = planning.Ligne(code);
        if (ligne == nullptr) {
            // The index i is kept for the line even when it is skipped, because the events and the
            // etats table are matched by position in lignes and not by code.
            continue;
        }
        for (const auto& [a, b] : ouvertures(ligne->Calendrier, debut, fin)) {
            evenements.push_back({a, static_cast<int>(i), 0, +1});
            evenements.push_back({b, static_cast<int>(i), 0, -1});
        }
        const auto ajoute = [&](const TUnOF& of, Instant d, Instant f) {
            const double c = contribution(of);
            // An order no longer than kAvantFin, or one wholly outside the window, leaves no
            // event.
            if (c == 0 || f - kAvantFin <= d || f - kAvantFin <= debut || d >= fin) {
                return;
            }
            // Cut to the window, so an order already running at debut counts from the first step.
            // The end is brought forward by kAvantFin, so two orders that follow each other
            // directly do not add up where they meet.
            evenements.push_back({std::max(d, debut), static_cast<int>(i), c, 0});
            evenements.push_back({std::min(f - kAvantFin, fin), static_cast<int>(i), -c, 0});
        };
        if (TOFOrdonne* ofs = liste.liste(code)) {
            for (TBaseOF* of : ofs->ofs) {
                const TUnOF* reel = of->OFReel();
                // Compared through OFReel(), so every list entry that stands for the dragged order
                // is left out, whichever line it is on.
                if (deplacement.of != nullptr && reel == deplacement.of) {
                    continue;  // counted where the mouse holds it
                }
                // An order without a start date has no place on the time axis yet. The dates come
                // from the list entry, the weight from the order behind it.
                if (of->DebutOF() > 0) {
                    ajoute(*reel, of->DebutOF(), of->FinOF());
                }
            }
        }
        // The dragged order comes back on the line under the mouse. If that line is not among
        // those asked for, the order is absent from the curve.
        if (deplacement.of != nullptr && deplacement.ligne == code) {
            ajoute(*deplacement.of, deplacement.debut, deplacement.fin);
        }
    }
    // Sorting by time is enough: the sweep applies all the events of one instant before it writes
    // a step, so their order among themselves does not matter.
    std::sort(evenements.begin(), evenements.end(), [](const Evenement& x, const Evenement& y) { return x.t < y.t; });
    // Per line: the load of its orders in progress, and whether it is open; the
    // totals are kept up to date line by line, so a step costs its own events only.
    struct EtatLigne {
        double charge = 0;
        int ouverte = 0;
    };
    std::vector<EtatLigne> etats(lignes.size());
    const auto chargeLigne = [&](const EtatLigne& etat) {
        // With CalendrierAZero a closed line shows no load, but its charge is kept in etat and
        // returns when the line reopens. The max hides a small negative remainder left by
        // additions and subtractions.
        return !CalendrierAZero || etat.ouverte > 0 ? std::max(0.0, etat.charge) : 0.0;
    };
    double charge = 0;
    int ouvertes = 0;
    resultat.reserve(evenements.size() / 2 + 1);
    Instant t = debut;
    std::size_t e = 0;
    while (t < fin) {
        while (e < evenements.size() && evenements[e].t <= t + 1e-12) {
            const Evenement& ev = evenements[e++];
            EtatLigne& etat = etats[static_cast<std::size_t>(ev.ligne)];
            // The line's old share is taken out of the totals before its state changes, and the
            // new share is put back after. For a line loaded at 48 that closes with
            // CalendrierAZero, the total loses 48 and gets 0 back.
            charge -= chargeLigne(etat);
            ouvertes -= etat.ouverte > 0 ? 1 : 0;
            etat.charge += ev.charge;
            etat.ouverte += ev.ouverture;
            charge += chargeLigne(etat);
            ouvertes += etat.ouverte > 0 ? 1 : 0;
        }
        Palier p;
        p.Debut = t;
        // The step lasts until the next event not yet applied, or to the end of the window when
        // none is left.
        p.Fin = e < evenements.size() ? std::min(evenements[e].t, fin) : fin;
        p.NbMachineOuverte = ouvertes;
        p.Potentiel = ouvertes * poidsLigne();
        // Rounded so that sums and differences of the same loads meet again exactly.
        p.ChargeTheo = std::max(0.0, std::round(charge * 1e9) / 1e9);
        // Exact comparison of doubles, which works because ChargeTheo has just been rounded to
        // nine decimals.
        if (!resultat.empty() && resultat.back().ChargeTheo == p.ChargeTheo &&
            resultat.back().Potentiel == p.Potentiel && resultat.back().NbMachineOuverte == p.NbMachineOuverte) {
            resultat.back().Fin = p.Fin;  // nothing changed: the same step goes on
        } else {
            resultat.push_back(p);
        }
        // A step that does not advance would repeat for ever.
        if (p.Fin <= t) {
            break;
        }
        t = p.Fin;
    }
}

Palier CourbeCharge::extremes(const std::vector<Palier>& paliers)
{
    // Each maximum is taken on its own, so the result may mix values of different steps; its dates
    // are not set. An empty list gives a default Palier.
    Palier m;
    for (const Palier& p : paliers) {
        m.ChargeTheo = std::max(m.ChargeTheo, p.ChargeTheo);
        m.ChargeReel = std::max(m.ChargeReel, p.ChargeReel);
        m.Potentiel = std::max(m.Potentiel, p.Potentiel);
        m.NbMachineOuverte = std::max(m.NbMachineOuverte, p.NbMachineOuverte);
    }
    return m;
}

std::pair<Instant, Instant> EquipeContenant(const std::vector<EquipeSemaine>& equipes, Instant x)
{
    if (equipes.empty()) {
        // Without shifts there is nothing to contain x; the caller gets an empty interval at 0.
        return {0, 0};
    }
    const int jour = JourSemaine(x);
    const double heure = x - std::floor(x);
    const Instant dimanche = std::floor(x) - (jour - 1);  // Sunday 0:00 of x's week
    const auto instant = [&](const EquipeSemaine& e, int semaine) {
        return dimanche + 7.0 * semaine + (e.Jour - 1) + e.HeureDebut;
    };
    int index = -1;
    for (std::size_t i = 0; i < equipes.size(); ++i) {
        const EquipeSemaine& e = equipes[i];
        if (e.Jour < jour || (e.Jour == jour && e.HeureDebut <= heure + 1e-12)) {
            index = static_cast<int>(i);
        }
    }
    if (index < 0) {
        // Before the week's first entry: the last one of the previous week.
        return {instant(equipes.back(), -1), instant(equipes.front(), 0)};
    }
    const auto i = static_cast<std::size_t>(index);
    Instant a = instant(equipes[i], 0);
    // A shift ends where the next entry starts, and the last one runs to the first entry of the
    // following week. With entries on Monday 5:00 and Friday 21:00, a Saturday falls in the shift
    // from Friday 21:00 to Monday 5:00.
    Instant b = i + 1 < equipes.size() ? instant(equipes[i + 1], 0) : instant(equipes.front(), 1);
    if (b < x) {
        a += 7;
        b += 7;
    }
    return {a, b};
}

std::vector<std::string> ExportParEquipe(const CourbeCharge& courbe, const std::vector<Palier>& paliers,
                                         const std::vector<EquipeSemaine>& equipes, Instant debut, Instant fin)
{
    std::vector<std::string> lignes;
    const bool plus = courbe.Type == TTypeCourbe::tcChargeMachinePlus;
    // Without shifts each step becomes one row, and an empty curve gives the header alone.
    if (equipes.empty()) {
        lignes.emplace_back("Date début;Heure début;Date fin;Heure fin;Nb personne théo;Machine ouverte");
        for (const Palier& p : paliers) {
            // The general format, with the French decimal comma of the other rows.
            char v[64];
            std::snprintf(v, sizeof v, "%g", p.ChargeTheo);
            std::replace(std::begin(v), std::end(v), '.', ',');
            lignes.push_back(date(p.Debut, false) + ";" + date(p.Debut, true) + ";" + date(p.Fin, false) + ";" +
                             date(p.Fin, true) + ";" + v + ";" + std::to_string(p.NbMachineOuverte));
        }
        return lignes;
    }
    if (courbe.Type == TTypeCourbe::tcChargePersonnel) {
        lignes.emplace_back(
            "Date équipe;Heure début équipe;Heure fin équipe;Nombre de personne mini;Nombre de personne maxi");
    } else if (plus) {
        lignes.emplace_back(
            "Date équipe;Heure début équipe;Heure fin équipe;Charge mini;Charge maxi;Potentiel mini;Potentiel maxi");
    } else {
        lignes.emplace_back("Date équipe;Heure début équipe;Heure fin équipe;Charge mini;Charge maxi");
    }
    struct Ligne {
        Instant a, b;
        double minC = 0, maxC = 0, minP = 0, maxP = 0;
    };
    std::vector<Ligne> rangs;
    // Whole shifts are exported: the first may begin before debut and the last may end after fin,
    // though the steps cover just the window.
    const Instant finDerniere = EquipeContenant(equipes, fin).second;
    for (Instant t = debut; t <= finDerniere && rangs.size() < 100000;) {
        const auto [a, b] = EquipeContenant(equipes, t);
        rangs.push_back({a, b});
        // One second past the end falls inside the next shift. After the last shift this passes
        // finDerniere and stops the loop; the size limit bounds it for a very long window.
        t = b + 1.0 / 86400;
    }
    for (const Palier& p : paliers) {
        for (Ligne& r : rangs) {
            // Strict on both sides, so a step that merely touches a shift at its boundary does not
            // count in it.
            if (r.a < p.Fin && r.b > p.Debut) {
                r.maxC = std::max(r.maxC, p.ChargeTheo);
                r.minC = r.minC == 0 ? p.ChargeTheo : std::min(r.minC, p.ChargeTheo);
                r.maxP = std::max(r.maxP, p.Potentiel);
                r.minP = r.minP == 0 ? p.Potentiel : std::min(r.minP, p.Potentiel);
            }
        }
    }
    for (const Ligne& r : rangs) {
        // The date is that of the shift's start: a shift from 21:00 to 5:00 shows an end time that
        // belongs to the next day.
        std::string l = date(r.a, false) + ";" + date(r.a, true) + ";" + date(r.b, true) + ";" +
                        nombre(r.minC == 0 ? r.maxC : r.minC) + ";" + nombre(r.maxC);
        if (plus) {
            l += ";" + nombre(r.minP == 0 ? r.maxP : r.minP) + ";" + nombre(r.maxP);
        }
        lignes.push_back(l);
    }
    return lignes;
}

}  // namespace velt::planning
