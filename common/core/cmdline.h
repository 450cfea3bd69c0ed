#pragma once

#include <QString>
#include <QStringList>

namespace velt {

// Switches are compared without regard to case ("/MULTI" is "/multi").
bool ParamPresent(const QStringList& arguments, const QString& commutateur);

// The value written after a switch: "/alias:base" or "/alias = 'base'" give "base".
QString ValeurParam(const QStringList& arguments, const QString& commutateur);

}  // namespace velt
