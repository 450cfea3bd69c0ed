#pragma once

#include "core/dates.h"

#include <QTime>
#include <QVector>

namespace velt::planning {

// The moment the client ends by itself: today at the hour, or tomorrow when
// that moment is past; 0 (no moment) when the hour is midnight (the setting's 0).
TDateTime MomentFermeture(TDateTime maintenant, const QTime& heure);

// One data window as the idle watch sees it.
struct FenetreSurveillee {
    quint32 tickOuverture = 0;  // 0: never counted
    bool active = false;        // it has the focus
    bool exclue = false;        // the board, the options, the search and the workshop choice never close
};

// Which windows to close, last opened first: untouched for N minutes while
// another has the focus, or 2N minutes when it has it. Nothing before the
// machine has run N minutes.
QVector<int> FenetresAFermer(const QVector<FenetreSurveillee>& fenetres, quint32 tick, int minutes);

// A window that prints gets time before it is closed for idleness: when its
// limit would come within the next minute, its opening tick moves so that one
// minute remains, never later than now.
quint32 TickProlonge(quint32 tickOuverture, quint32 tick, int minutes);

}  // namespace velt::planning
