#pragma once

#include <QDate>
#include <QDateTime>
#include <QVariant>

namespace velt {

// Instants are counted in days since 30 December 1899 at midnight, the time of day
// as the fraction; the planning and the controller frames compute in that form.
using TDateTime = double;

TDateTime versDateTime(const QDateTime& instant);
QDateTime depuisDateTime(TDateTime valeur);
TDateTime versDate(const QDate& date);
QDate depuisDate(TDateTime valeur);
// A date read from the database or the terminals' link, whatever form it came
// in (days as above, or a Qt date); invalid when null or not a date. Reading
// such a value with QVariant::toDateTime() gives nothing: go through this.
QDateTime DateHeureDe(const QVariant& valeur);

// Week number as the plant counts it (week 1 may start in the previous year).
int NumeroSemaine(const QDate& date);

}  // namespace velt
