#pragma once

#include "core/dates.h"

#include <QDate>

#include <vector>

namespace velt::calendriers {

// One team's period of work, as the database lists them for a workshop.
struct PlageEquipe {
    TDateTime debut = 0;
    TDateTime fin = 0;
    int equipe = 0;
};

// A piece of a period drawn in a day's row of the week: from an hour to an
// hour (0 to 24), in one of three lanes, in one of fifteen colours.
struct BlocSemaine {
    int jour = 0;  // 0 Sunday .. 6 Saturday
    double heureDebut = 0;
    double heureFin = 0;
    int voie = 0;
    int couleur = 0;
    int equipe = 0;
};

// What the week view draws of a week's team periods, and where periods do
// not join (a gap, or two teams at once).
struct DessinSemaine {
    static constexpr int kVoies = 3;
    static constexpr int kCouleurs = 15;
    static constexpr int kMarqueursMax = 5;
    std::vector<BlocSemaine> blocs;
    std::vector<TDateTime> marqueurs;
};

// The Sunday that begins the week of a date.
QDate DimancheDeLaSemaine(const QDate& date);

// The week from `dimanche` to the Saturday after it: each period in its day's
// row (one crossing midnight to the end of its first day and from the start of
// its last), in the lane of its team unless the previous period took it; a
// marker wherever a period does not start where the previous one ended.
DessinSemaine CalculeSemaine(const QDate& dimanche, const std::vector<PlageEquipe>& plages);

// The fifteen team colours (0x00BBGGRR).
unsigned CouleurEquipe(int index);

}  // namespace velt::calendriers
