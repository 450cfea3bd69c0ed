#pragma once

#include "planning.h"

#include <QString>
#include <QStringList>

namespace velt::planning {

// The information bubble of an order on the board: its lines as the planner
// reads them (number, article, quantities, line, state, the four dates marked
// planned or real, durations, lock, and what the plant adds: remaining time,
// rate coefficient, kind, group, due date, people, links, remark).
class TInfoBulle {
public:
    bool InfoBulleQte = true;
    bool InfoBulleDatePlanif = true;

    // The caption ("Code OF : key") and the lines; "---" separates parts.
    QString titre(const TUnOF& of) const;
    QStringList lignes(const TPlanning& planning, const TUnOF& of) const;
    // The bubble as the board shows it (rich text, separators as rules).
    QString html(const TPlanning& planning, const TUnOF& of) const;

    // A duration with every hour counted ("41 h 33 mn", "2 h 05 mn", "45 mn").
    static QString TexteDuree(Duree jours);
    // "dd/mm/yyyy hh:nn:ss"; nothing when not positive or from 999999 on.
    static QString TexteDate(Instant t);
    // A text longer than 60 characters cut, with "...".
    static QString Coupe(const QString& texte);
};

}  // namespace velt::planning
