/*
 * Turns a list of team periods into the blocks and markers of a week drawing. A period is compared
 * only with the one before it in the list, for its lane and for the marker, so the order of
 * `plages` shapes the result. Positions are fractions of a day counted from Sunday midnight, then
 * split into a day and an hour.
 */
#include "semaine.h"

#include <algorithm>
#include <cmath>

namespace velt::calendriers {

namespace {

constexpr unsigned kCouleurs[DessinSemaine::kCouleurs] = {
    0xFF6000, 0xFF8000, 0xFFA000, 0xFFC000, 0xFFE000, 0x0000FF, 0x0080FF, 0x00A0FF,
    0x00C0FF, 0xFFFFFF, 0x00FF60, 0x00FF80, 0x00FFA0, 0x00FFC0, 0xFF0000,
};

// Two instants a few seconds apart are the same for a planner.
bool memeInstant(TDateTime a, TDateTime b) { return std::abs(a - b) < 1.0 / 86400.0; }

}  // namespace

// Qt numbers Sunday 7, and % 7 makes it 0, so a Sunday begins its own week; a Wednesday is 3 and
// goes back three days.
QDate DimancheDeLaSemaine(const QDate& date) { return date.addDays(-(date.dayOfWeek() % 7)); }

unsigned CouleurEquipe(int index)
{
    // The second modulo brings negative indexes into range: -1 gives 14.
    return kCouleurs[((index % DessinSemaine::kCouleurs) + DessinSemaine::kCouleurs) % DessinSemaine::kCouleurs];
}

DessinSemaine CalculeSemaine(const QDate& dimanche, const std::vector<PlageEquipe>& plages)
{
    DessinSemaine dessin;
    const TDateTime debutSemaine = versDate(dimanche);
    int voiePrecedente = -1;
    bool premiere = true;
    TDateTime finPrecedente = 0;
    for (const PlageEquipe& p : plages) {
        if (!premiere && !memeInstant(p.debut, finPrecedente) &&
            static_cast<int>(dessin.marqueurs.size()) < DessinSemaine::kMarqueursMax) {
            dessin.marqueurs.push_back(finPrecedente);
        }
        premiere = false;
        finPrecedente = p.fin;
        int voie = ((p.equipe % DessinSemaine::kVoies) + DessinSemaine::kVoies) % DessinSemaine::kVoies;
        if (voie == voiePrecedente) {
            voie = (voie + 1) % DessinSemaine::kVoies;
        }
        // The lane really used is kept, after any shift, so two neighbours in the list never share
        // one.
        voiePrecedente = voie;
        const int premierJour = static_cast<int>(std::floor(p.debut - debutSemaine));
        // A period ending at midnight ends on its own day.
        const int dernierJour = static_cast<int>(std::ceil(p.fin - debutSemaine)) - 1;
        const auto ajoute = [&](int jour, double de, double a) {
            // Pieces on days outside the week are dropped: a Saturday night keeps its evening but
            // not its Sunday morning.
            if (jour >= 0 && jour < 7 && a > de) {
                dessin.blocs.push_back({jour, de, a, voie, ((p.equipe % 15) + 15) % 15, p.equipe});
            }
        };
        const double heureDebut = (p.debut - debutSemaine - premierJour) * 24.0;
        const double heureFin = (p.fin - debutSemaine - dernierJour) * 24.0;
        if (dernierJour <= premierJour) {
            ajoute(premierJour, heureDebut, heureFin);
        } else {
            ajoute(premierJour, heureDebut, 24.0);
            ajoute(dernierJour, 0.0, heureFin);
        }
    }
    return dessin;
}

}  // namespace velt::calendriers
