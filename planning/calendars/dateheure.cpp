/*
 * Computes what a date and time picker needs: the cells of a month grid, steps by month, hour or
 * minute, clock hands and the hand under the pointer. The functions keep no state; those that
 * change a time return in HeureJour the day crossed, as -1, 0 or 1, for the caller to apply. Hand
 * angles start at 3 o'clock, while AnglePointeur and the two Glisse functions count from 12,
 * clockwise in both cases.
 */
#include "dateheure.h"

#include "core/dates.h"

#include <QLineF>

#include <cmath>
#include <numbers>

namespace velt::calendriers {

namespace {

constexpr double kDiametreStandard = 101.0;

double DistanceSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double l2 = QPointF::dotProduct(ab, ab);
    // A segment of no length gives t = 0, hence the distance to a; the clamp keeps the nearest
    // point between the two ends.
    double t = l2 > 0 ? QPointF::dotProduct(p - a, ab) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return QLineF(p, a + t * ab).length();
}

QPointF BoutAiguille(const QPointF& centre, double angleDegres, double longueur)
{
    const double r = angleDegres * std::numbers::pi / 180.0;
    return centre + QPointF(std::cos(r) * longueur, std::sin(r) * longueur);
}

}  // namespace

// Qt numbers Monday 1 to Sunday 7; the remainder makes Sunday 0.
int JourSemaine(const QDate& date) { return date.dayOfWeek() % 7; }

int JourColonne(int colonne, int debutSemaine) { return (colonne + debutSemaine) % 7; }

QDate DateCellule(int annee, int mois, int debutSemaine, int rangee, int colonne)
{
    const QDate premier(annee, mois, 1);
    // Rows count from 1 and columns from 0. May 2024 begins on a Wednesday (3): with weeks
    // starting on Monday (1) it falls in column 2, so row 1, column 0 is 29 April.
    const int colonnePremier = (JourSemaine(premier) - debutSemaine % 7 + 7) % 7;
    return premier.addDays((rangee - 1) * 7 + colonne - colonnePremier);
}

QPoint CelluleDate(int annee, int mois, int debutSemaine, const QDate& date)
{
    const qint64 ecart = DateCellule(annee, mois, debutSemaine, 1, 0).daysTo(date);
    // The grid has six weeks, 42 days; a date outside it gives -1, -1.
    if (ecart < 0 || ecart >= 42) {
        return {-1, -1};
    }
    return {static_cast<int>(ecart % 7), static_cast<int>(ecart / 7) + 1};
}

QDate PasMois(const QDate& date, int mois)
{
    const int total = date.year() * 12 + (date.month() - 1) + mois;
    const int annee = total / 12;
    const int m = total % 12 + 1;
    // The day is cut to the month's length: 31 January 2024 plus one month gives 29 February.
    return {annee, m, std::min(date.day(), QDate(annee, m, 1).daysInMonth())};
}

QDate PasAnnee(const QDate& date, int annees)
{
    const int jour = date.month() == 2 && date.day() == 29 ? 28 : date.day();
    return {date.year() + annees, date.month(), jour};
}

HeureJour PasMinute(int heure, int minute, int sens)
{
    const int total = heure * 60 + minute + (sens >= 0 ? 1 : -1);
    const int jour = total < 0 ? -1 : (total >= 24 * 60 ? 1 : 0);
    // One minute before 0:00 gives total -1: the day is -1 and t is 1439, that is 23:59.
    const int t = (total + 24 * 60) % (24 * 60);
    return {t / 60, t % 60, jour};
}

HeureJour PasHeure(int heure, int minute, int sens)
{
    const int h = heure + (sens >= 0 ? 1 : -1);
    const int jour = h < 0 ? -1 : (h >= 24 ? 1 : 0);
    return {(h + 24) % 24, minute, jour};
}

double AngleAiguilleHeure(int heure, int minute) { return (heure - 3) * 30.0 + minute * 0.5; }

double AngleAiguilleMinute(int minute) { return (minute - 15) * 6.0; }

int AnglePointeur(const QPointF& centre, const QPointF& point)
{
    const QPointF d = point - centre;
    // The swapped arguments put 0 at the top and 90 at the right.
    double degres = std::atan2(d.x(), -d.y()) * 180.0 / std::numbers::pi;
    if (degres < 0) {
        degres += 360.0;
    }
    return ArrondiPair(degres);
}

int ArrondiPair(double valeur)
{
    const double r = std::nearbyint(valeur);  // the default rounding mode sends halves to even
    return static_cast<int>(r);
}

HeureJour GlisseMinute(int heure, int minute, int angle)
{
    int m = ArrondiPair((angle - 3) / 6.0);
    // 360 is a possible angle: (360 - 3) / 6 = 59.5 rounds to 60, which is brought back to 0.
    if (m < 0 || m > 59) {
        m = 0;
    }
    HeureJour r{heure, m, 0};
    // A jump across the top of the dial moves the hour: 23:58 dragged to minute 2 becomes 0:02 the
    // next day.
    if (minute > 45 && m < 15) {
        r.heure = (heure + 1) % 24;
        r.jour = heure == 23 ? 1 : 0;
    } else if (minute < 15 && m > 45) {
        r.heure = (heure + 23) % 24;
        r.jour = heure == 0 ? -1 : 0;
    }
    return r;
}

HeureJour GlisseHeure(int heure, int minute, int angle)
{
    int d = ArrondiPair((angle + 3) / 30.0);
    if (d < 0 || d > 11) {
        d = 0;
    }
    const int avant = heure % 12;
    const bool matin = heure < 12;
    HeureJour r{matin ? d : d + 12, minute, 0};
    // Passing 12 changes the half-day: from 11 to 0 gives 12 the same day, from 23 it gives 0 the
    // next day. The branch below does the reverse, so 0 dragged back to 11 gives 23 the day
    // before.
    if (avant >= 10 && d <= 2) {
        r = matin ? HeureJour{d + 12, minute, 0} : HeureJour{d, minute, 1};
    } else if (avant <= 2 && d >= 10) {
        r = matin ? HeureJour{d + 12, minute, -1} : HeureJour{d, minute, 0};
    }
    return r;
}

double LongueurAiguilleHeure(double diametre) { return 38.0 * diametre / kDiametreStandard; }

double LongueurAiguilleMinute(double diametre) { return 45.0 * diametre / kDiametreStandard; }

Aiguille AiguilleSous(const QPointF& point, double diametre, int heure, int minute)
{
    const double echelle = diametre / kDiametreStandard;
    const QPointF centre(diametre / 2.0, diametre / 2.0);
    // Both hands meet at the centre, so neither is chosen there; further out the hour hand is
    // tried first and wins where they overlap.
    if (QLineF(point, centre).length() <= 2.0 * echelle) {
        return Aiguille::Aucune;
    }
    const QPointF boutHeure = BoutAiguille(centre, AngleAiguilleHeure(heure, minute), LongueurAiguilleHeure(diametre));
    if (DistanceSegment(point, centre, boutHeure) <= 4.0 * echelle) {
        return Aiguille::Heure;
    }
    const QPointF boutMinute = BoutAiguille(centre, AngleAiguilleMinute(minute), LongueurAiguilleMinute(diametre));
    if (DistanceSegment(point, centre, boutMinute) <= 4.0 * echelle) {
        return Aiguille::Minute;
    }
    return Aiguille::Aucune;
}

QPoint PositionPopup(const QPoint& origineChamp, const QSize& taille, const QRect& ecran)
{
    QPoint p = origineChamp + QPoint(-10, -100);
    // QRect::right() is the last column inside the rectangle, hence the + 1.
    if (p.x() + taille.width() > ecran.right() + 1) {
        p.setX(ecran.right() + 1 - taille.width());
    }
    if (p.y() + taille.height() > ecran.bottom() + 1) {
        p.setY(ecran.bottom() + 1 - taille.height());
    }
    // Applied last, so a popup larger than the screen keeps its top left corner visible.
    p.setX(std::max(p.x(), ecran.left()));
    p.setY(std::max(p.y(), ecran.top()));
    return p;
}

QString TexteDateHeure(double dateHeure)
{
    if (dateHeure <= 0) {
        return QStringLiteral("(non défini)");
    }
    return depuisDateTime(dateHeure).toString(QStringLiteral("dd/MM/yyyy hh:mm"));
}

}  // namespace velt::calendriers
