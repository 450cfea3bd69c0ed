/*
 * Plain time arithmetic behind the two closings that need no user: the whole client at its hour,
 * and data windows left idle. Nothing here keeps state; the caller passes in the clock and acts on
 * the answer.
 */
#include "fermeture.h"

#include <algorithm>
#include <cmath>

namespace velt::planning {

TDateTime MomentFermeture(TDateTime maintenant, const QTime& heure)
{
    if (!heure.isValid() || heure == QTime(0, 0)) {
        return 0;
    }
    const double fraction = heure.msecsSinceStartOfDay() / 86400000.0;
    double moment = std::floor(maintenant) + fraction;
    // A moment equal to now counts as past: at 22:00 sharp, an hour of 22:00 gives tomorrow.
    if (moment <= maintenant) {
        moment += 1.0;
    }
    return moment;
}

QVector<int> FenetresAFermer(const QVector<FenetreSurveillee>& fenetres, quint32 tick, int minutes)
{
    QVector<int> aFermer;
    const quint32 delai = static_cast<quint32>(minutes) * 60000u;
    if (tick < delai) {
        return aFermer;
    }
    const quint32 limite = tick - delai;
    const quint32 limiteLongue = tick < 2 * delai ? limite : tick - 2 * delai;
    for (qsizetype i = fenetres.size() - 1; i >= 0; --i) {
        const FenetreSurveillee& f = fenetres.at(i);
        if (f.exclue || f.tickOuverture == 0) {
            continue;
        }
        if (f.tickOuverture < limiteLongue || (f.tickOuverture < limite && !f.active)) {
            aFermer.append(static_cast<int>(i));
        }
    }
    return aFermer;
}

quint32 TickProlonge(quint32 tickOuverture, quint32 tick, int minutes)
{
    const qint64 delai = static_cast<qint64>(minutes) * 60000;
    const qint64 limite = static_cast<qint64>(tickOuverture) + delai;
    if (tickOuverture == 0 || limite >= static_cast<qint64>(tick) + 60000) {
        return tickOuverture;
    }
    // With 10 minutes, tick 1000000 and opening 420000, the limit 1020000 is too near, so the
    // opening becomes 460000 and the limit 1060000.
    return static_cast<quint32>(std::clamp<qint64>(static_cast<qint64>(tick) + 60000 - delai, tickOuverture, tick));
}

}  // namespace velt::planning
