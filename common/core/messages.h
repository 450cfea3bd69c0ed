#pragma once

#include <QString>

namespace velt {

// Every user-visible text carries a bracketed tag ("[bdd05]...") that names it in
// the message table; the tag is the message's identity and must never reach the
// screen, the log files or the terminals.
QString texteMessage(QStringView texte);

// Convenience for the message tables, which are written as UTF-8 literals.
inline QString msg(const char* texteUtf8) { return texteMessage(QString::fromUtf8(texteUtf8)); }

}  // namespace velt
