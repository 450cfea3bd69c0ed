/*
 * Strips a leading bracketed tag; text whose bracket is never closed comes back whole.
 */
#include "messages.h"

namespace velt {

QString texteMessage(QStringView texte)
{
    if (texte.startsWith(u'[')) {
        const auto fin = texte.indexOf(u']');
        if (fin >= 0) {
            return texte.mid(fin + 1).toString();
        }
    }
    return texte.toString();
}

}  // namespace velt
