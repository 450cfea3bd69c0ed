// A line record as a terminal receives it: any bytes read back without harm,
// and what was read written again at its own size.
#include "infoligne.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray octets(reinterpret_cast<const char*>(data),
                            static_cast<qsizetype>(std::min<std::size_t>(size, 4096)));
    velt::scenarios::TInfoLigneKTR ligne;
    ligne.deserialise(octets);
    const QByteArray relu = ligne.serialise();
    if (relu.size() != ligne.TailleDonnees()) {
        __builtin_trap();
    }
    velt::scenarios::TInfoLigne generique;
    generique.deserialise(octets);
    (void)generique.serialise();
    return 0;
}
