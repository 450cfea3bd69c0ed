/*
 * Looks up switches in an argument list, ignoring case, either as a whole argument or as a prefix
 * followed by a value.
 */
#include "cmdline.h"

namespace velt {

// The whole argument must match: "/alias:base" does not count as "/alias".
bool ParamPresent(const QStringList& arguments, const QString& commutateur)
{
    const QString cherche = commutateur.toLower();
    for (const QString& argument : arguments) {
        if (argument.toLower() == cherche) {
            return true;
        }
    }
    return false;
}

// The first argument beginning with the switch wins, even if its value is empty; without one the
// result is a null string.
QString ValeurParam(const QStringList& arguments, const QString& commutateur)
{
    for (const QString& argument : arguments) {
        if (!argument.startsWith(commutateur, Qt::CaseInsensitive)) {
            continue;
        }
        QString valeur = argument.mid(commutateur.size()).trimmed();
        // "/alias:=value" is written too: a colon, then an equals sign, each at most once.
        if (valeur.startsWith(u':')) {
            valeur = valeur.mid(1).trimmed();
        }
        if (valeur.startsWith(u'=')) {
            valeur = valeur.mid(1).trimmed();
        }
        // A single character is kept as it is, even a quote.
        if (valeur.size() > 1) {
            const auto estGuillemet = [](QChar c) { return c == u'"' || c == u'\''; };
            if (estGuillemet(valeur.front())) {
                valeur.remove(0, 1);
            }
            if (!valeur.isEmpty() && estGuillemet(valeur.back())) {
                valeur.chop(1);
            }
        }
        return valeur;
    }
    return {};
}

}  // namespace velt
