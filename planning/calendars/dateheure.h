#pragma once

// The arithmetic of the date and time picker: the month grid's cells, the month
// and year steps, the clock's hands and what a drag or a step does to the time.
// No widgets here, so every rule can be checked as a table.

#include <QDate>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

namespace velt::calendriers {

// Week days as the pickers number them: 0 Sunday .. 6 Saturday.
int JourSemaine(const QDate& date);
// The week day shown in column c (0..6) of a grid whose weeks start on `debut`.
int JourColonne(int colonne, int debutSemaine);
// The date of a body cell (row 1..6, column 0..6) of the month's grid: day 1 of
// the month stands in the first body row, in its week day's column.
QDate DateCellule(int annee, int mois, int debutSemaine, int rangee, int colonne);
// Where a date of the shown month stands: row 1..6 and column; (-1, -1) when
// the grid does not show it.
QPoint CelluleDate(int annee, int mois, int debutSemaine, const QDate& date);

// Month steps keep the day, cut to the new month's length; year steps turn
// 29 February into 28 February first.
QDate PasMois(const QDate& date, int mois);
QDate PasAnnee(const QDate& date, int annees);

// A time of day and the day it moved to: -1 the day before, +1 the day after.
struct HeureJour {
    int heure = 0;
    int minute = 0;
    int jour = 0;
    bool operator==(const HeureJour&) const = default;
};
HeureJour PasMinute(int heure, int minute, int sens);
HeureJour PasHeure(int heure, int minute, int sens);

// Hands' angles in degrees, clockwise from the 3 o'clock direction.
double AngleAiguilleHeure(int heure, int minute);
double AngleAiguilleMinute(int minute);
// The pointer's angle around the centre: whole degrees clockwise from 12 o'clock, 0..360.
int AnglePointeur(const QPointF& centre, const QPointF& point);
// Rounds to the nearest integer, halves to the even one.
int ArrondiPair(double valeur);
// The time after the minute hand / the hour hand was dragged to `angle`.
HeureJour GlisseMinute(int heure, int minute, int angle);
HeureJour GlisseHeure(int heure, int minute, int angle);

enum class Aiguille { Aucune, Heure, Minute };
// Which hand a press at `point` grabs on a clock of that diameter (101 px on the
// standard panel; the hands and the tolerances grow with it).
Aiguille AiguilleSous(const QPointF& point, double diametre, int heure, int minute);
// The hands' lengths on a clock of that diameter.
double LongueurAiguilleHeure(double diametre);
double LongueurAiguilleMinute(double diametre);

// Where the pop-up opens: the field's client origin moved 10 px left and 100 px
// up, then pushed inside the screen.
QPoint PositionPopup(const QPoint& origineChamp, const QSize& taille, const QRect& ecran);

// "dd/mm/yyyy hh:nn", or "(non défini)" for 0 or less (days since 30/12/1899).
QString TexteDateHeure(double dateHeure);

}  // namespace velt::calendriers
