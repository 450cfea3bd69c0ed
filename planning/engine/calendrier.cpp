/*
 * Answers two questions on one line's calendar: when a duration of working time is used up,
 * forwards or backwards, and how much working time lies between two instants. Dated periods
 * override a weekly cycle; PeriodeA finds what holds at an instant, FinPeriode where it stops, and
 * CalculDate and TempsTravail walk from period to period with these two. CalculDate counts its
 * failures in NbErreurs, and from kLimiteErreurs on both walks treat all time as working time. The
 * weekly points are read in stored order, so the caller must insert them by day and time.
 */
#include "calendrier.h"

#include <algorithm>
#include <cmath>

namespace velt::planning {

int JourSemaine(Instant t)
{
    // Day 0 gives (0 + 6) % 7 + 1 = 7, a Saturday. The floor and the second + 7 keep instants
    // before day 0 right: -0.25 belongs to day -1 and gives 6, a Friday.
    const auto jour = static_cast<long long>(std::floor(t));
    return static_cast<int>(((jour + 6) % 7 + 7) % 7) + 1;
}

void TCalendrier::ajoutePointHebdo(const PointHebdo& point, int index)
{
    // The default index of -1, like any index out of range, appends. Nothing is sorted here.
    if (index < 0 || index >= static_cast<int>(m_hebdo.size())) {
        m_hebdo.push_back(point);
    } else {
        m_hebdo.insert(m_hebdo.begin() + index, point);
    }
}

void TCalendrier::ajoutePeriodeSpeciale(const PeriodeSpeciale& periode)
{
    // upper_bound places a period after those with the same start, so the one added last wins when
    // speciale searches from the back.
    const auto position = std::upper_bound(m_speciales.begin(), m_speciales.end(), periode.Debut,
                                           [](Instant d, const PeriodeSpeciale& p) { return d < p.Debut; });
    m_speciales.insert(position, periode);
    // An insertion in the middle changes the running maximum of everything behind it, so the whole
    // table is rebuilt.
    m_finMax.resize(m_speciales.size());
    Instant fin = 0;
    for (std::size_t i = 0; i < m_speciales.size(); ++i) {
        fin = i == 0 ? m_speciales[i].Fin : std::max(fin, m_speciales[i].Fin);
        m_finMax[i] = fin;
    }
}

std::size_t TCalendrier::prochaineSpeciale(Instant t) const
{
    // A period starting exactly at t counts as already started.
    const auto apres = std::upper_bound(m_speciales.begin(), m_speciales.end(), t,
                                        [](Instant d, const PeriodeSpeciale& p) { return d < p.Debut; });
    return static_cast<std::size_t>(apres - m_speciales.begin());
}

int TCalendrier::speciale(Instant t) const
{
    // Back from the last period started by t, while an earlier one may still cover it.
    for (int s = static_cast<int>(prochaineSpeciale(t)) - 1; s >= 0 && t < m_finMax[static_cast<std::size_t>(s)]; --s) {
        // With periods 10 to 20 and 12 to 13 and t = 15, the second has ended but m_finMax is
        // still 20, so the search goes on and finds the first.
        if (t < m_speciales[static_cast<std::size_t>(s)].Fin) {
            return s;
        }
    }
    return -1;
}

Periode TCalendrier::PeriodeA(Instant t) const
{
    Periode p;
    const int s = speciale(t);
    if (s >= 0) {
        p.debut = m_speciales[static_cast<std::size_t>(s)].Debut;
        p.efficacite = m_speciales[static_cast<std::size_t>(s)].Efficacite;
        p.speciale = s;
        return p;
    }
    // Without weekly points the line is open, and the period is said to start at t itself.
    if (m_hebdo.empty()) {
        p.debut = t;
        p.efficacite = 100;
        return p;
    }
    const int jour = JourSemaine(t);
    const double heure = t - std::floor(t);
    const double dimanche = std::floor(t) - (jour - 1);
    int enVigueur = -1;
    for (int i = 0; i < static_cast<int>(m_hebdo.size()); ++i) {
        const PointHebdo& pt = m_hebdo[static_cast<std::size_t>(i)];
        // The last point that matches wins, which is the one in force provided the list is in
        // order.
        if (pt.Jour < jour || (pt.Jour == jour && pt.Heure <= heure)) {
            enVigueur = i;
        }
    }
    if (enVigueur >= 0) {
        const PointHebdo& pt = m_hebdo[static_cast<std::size_t>(enVigueur)];
        p.debut = dimanche + (pt.Jour - 1) + pt.Heure;
    } else {
        // The last point of the week carries over from the week before, but the period is cut at
        // Sunday 0:00; a backward walk meets the rest of it in the previous week.
        enVigueur = static_cast<int>(m_hebdo.size()) - 1;
        p.debut = dimanche;
        p.avantPremier = true;
    }
    p.hebdo = enVigueur;
    p.efficacite = m_hebdo[static_cast<std::size_t>(enVigueur)].Efficacite;
    // A special period that ended inside this weekly period starts it again.
    const std::size_t avant = prochaineSpeciale(t);
    if (avant > 0 && m_finMax[avant - 1] > p.debut) {
        p.debut = m_finMax[avant - 1];
    }
    return p;
}

Instant TCalendrier::FinPeriode(Instant t, const Periode& periode) const
{
    const std::size_t prochaine = prochaineSpeciale(t);
    if (periode.speciale >= 0) {
        // Until it ends, or a period starting inside it takes over.
        const Instant fin = m_speciales[static_cast<std::size_t>(periode.speciale)].Fin;
        return prochaine < m_speciales.size() ? std::min(fin, m_speciales[prochaine].Debut) : fin;
    }
    Instant fin = 0;
    if (m_hebdo.empty()) {
        fin = t + kFinOuverte;
    } else {
        const int jour = JourSemaine(t);
        const double dimanche = std::floor(t) - (jour - 1);
        const std::size_t suivant = static_cast<std::size_t>(periode.hebdo) + 1;
        if (periode.avantPremier) {
            fin = dimanche + (m_hebdo.front().Jour - 1) + m_hebdo.front().Heure;
        } else if (suivant < m_hebdo.size()) {
            fin = dimanche + (m_hebdo[suivant].Jour - 1) + m_hebdo[suivant].Heure;
        } else {
            // The last point lasts until the first one of the next week; with a single point that
            // is the same point again.
            fin = dimanche + 7 + (m_hebdo.front().Jour - 1) + m_hebdo.front().Heure;
        }
    }
    // A special period starting before that end cuts the period there.
    if (prochaine < m_speciales.size() && m_speciales[prochaine].Debut <= fin) {
        fin = m_speciales[prochaine].Debut;
    }
    return fin;
}

Instant TCalendrier::echec(Duree duree, Instant debut, int boucle)
{
    if (message) {
        message("Erreur : boucle " + std::to_string(boucle) + " sans fin dans CalculDate (ligne=\"" + NomLigne + "\")");
    }
    ++NbErreurs;
    // The flag keeps this announcement from being repeated on later failures.
    if (NbErreurs >= kLimiteErreurs && !m_ignoreAnnonce) {
        m_ignoreAnnonce = true;
        if (message) {
            message("Le calendrier de la ligne \"" + NomLigne + "\" est ignoré.");
        }
    }
    return debut + duree;
}

Instant TCalendrier::CalculDate(Duree duree, Instant debut)
{
    if (NbErreurs >= kLimiteErreurs) {
        return debut + duree;
    }
    if (duree >= 0) {
        Instant t = debut;
        Periode p = PeriodeA(t);
        int restant = kLimiteMarche;
        while (true) {
            const Instant e = FinPeriode(t, p);
            if (p.ouvre()) {
                // Strictly greater: 8 h counted from 8:00 on a line open 8:00 to 16:00 leave 0 at
                // closing time, and the result is the next opening, not 16:00. The efficiency does
                // not weigh the time: 50 % counts like 100 %.
                if (e - t > duree) {
                    return t + duree;
                }
                duree -= e - t;
                // Working time was found, so the limit applies to closed periods in a row and not
                // to the length of the walk.
                restant = kLimiteMarche;
            }
            t = e;
            p = PeriodeA(e + kPasCalendrier);
            // The probe lands inside the next period: its start is the boundary itself.
            if (p.debut > t) {
                t = p.debut;
            }
            if (--restant <= 0) {
                return echec(duree, debut, 1);
            }
        }
    }
    // An empty calendar has no period start to walk back to: PeriodeA returns t itself, and the
    // walk would gain nothing.
    if (vide()) {
        return debut + duree;
    }
    Duree reste = -duree;
    Instant t = debut;
    Periode p = PeriodeA(t);
    int restant = kLimiteMarche;
    while (true) {
        const Instant s = p.debut;
        if (p.ouvre() && t > s) {
            // Here equality ends the walk: 8 h back from 16:00 on a line open from 8:00 give 8:00,
            // the opening itself.
            if (t - s >= reste) {
                return t - reste;
            }
            reste -= t - s;
            restant = kLimiteMarche;
        }
        t = s;
        p = PeriodeA(s - kPasCalendrier);
        if (--restant <= 0) {
            return echec(duree, debut, 2);
        }
    }
}

Duree TCalendrier::TempsTravail(Instant debut, Instant fin)
{
    if (fin < debut) {
        return 0;
    }
    if (NbErreurs >= kLimiteErreurs) {
        return fin - debut;
    }
    Duree somme = 0;
    Instant t = debut;
    Periode p = PeriodeA(t);
    int restant = kLimiteMarche;
    while (t < fin) {
        const Instant e = FinPeriode(t, p);
        if (p.ouvre()) {
            // The last period is cut at fin; open time counts in full whatever its efficiency.
            somme += std::min(e, fin) - t;
            restant = kLimiteMarche;
        } else if (--restant <= 0) {
            if (message) {
                message("Erreur : boucle 3 sans fin dans CalculDate (ligne=\"" + NomLigne + "\")");
            }
            // What was summed so far is returned, and NbErreurs is left as it was.
            return somme;
        }
        t = e;
        p = PeriodeA(e + kPasCalendrier);
        if (p.debut > t) {
            t = p.debut;
        }
    }
    return somme;
}

}  // namespace velt::planning
