/*
 * Converts between Qt dates and day counts held as doubles, and numbers weeks. Whole days and time
 * of day are split with floor, so the fraction counts forward from midnight even before the
 * origin: -1.25 is day -2 plus 0.75.
 */
#include "dates.h"

#include <cmath>

namespace velt {

namespace {
const QDate kOrigine(1899, 12, 30);
constexpr double kMsParJour = 86400000.0;
}  // namespace

TDateTime versDate(const QDate& date) { return static_cast<double>(kOrigine.daysTo(date)); }

QDate depuisDate(TDateTime valeur) { return kOrigine.addDays(static_cast<qint64>(std::floor(valeur))); }

TDateTime versDateTime(const QDateTime& instant)
{
    const double jours = versDate(instant.date());
    return jours + instant.time().msecsSinceStartOfDay() / kMsParJour;
}

QDateTime depuisDateTime(TDateTime valeur)
{
    // Round to the millisecond so that a stored value comes back as the same instant.
    const double jours = std::floor(valeur);
    auto ms = static_cast<qint64>(std::llround((valeur - jours) * kMsParJour));
    QDate date = kOrigine.addDays(static_cast<qint64>(jours));
    // Rounding can reach a full day: a fraction of 0.999999999 gives 86400000 ms, which QTime
    // cannot hold, so it becomes midnight of the next day.
    if (ms >= static_cast<qint64>(kMsParJour)) {
        ms -= static_cast<qint64>(kMsParJour);
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QDateTime DateHeureDe(const QVariant& valeur)
{
    if (valeur.isNull()) {
        return {};
    }
    switch (valeur.typeId()) {
        case QMetaType::QDateTime:
            return valeur.toDateTime();
        case QMetaType::QDate:
            return QDateTime(valeur.toDate(), QTime(0, 0));
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
            return depuisDateTime(valeur.toDouble());
        default:
            return {};
    }
}

// Counts Monday-based weeks from 1 January. When that day falls after Thursday its week belongs to
// the previous year, hence the decrement: 1 January 2021, a Friday, gives 1, then 0, returned as
// 52. Week 53 is never returned; it becomes 1.
int NumeroSemaine(const QDate& date)
{
    const QDate premierJanvier(date.year(), 1, 1);
    const auto d = static_cast<int>(premierJanvier.daysTo(date));
    const int c = premierJanvier.dayOfWeek();  // Monday 1 .. Sunday 7
    int w = (d + c + 6) / 7;
    if (c > 4) {
        --w;
    }
    if (w > 52) {
        return 1;
    }
    if (w == 0) {
        return 52;
    }
    return w;
}

}  // namespace velt
