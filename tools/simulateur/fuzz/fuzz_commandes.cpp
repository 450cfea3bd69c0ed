// Any datagram the server could send: the parser must return a status and
// never claim more bytes than it was given; an image takes whatever it found.
#include "commandesautomate.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto taille = static_cast<qsizetype>(size);
    const auto r = velt::simulateur::AnalyseDatagrammeServeur(reinterpret_cast<const char*>(data), taille);
    if (r.consomme < 0 || r.consomme > taille ||
        (r.statut == velt::simulateur::Statut::Complet && r.consomme != taille)) {
        __builtin_trap();
    }
    velt::simulateur::ImageAutomate image;
    image.applique(r.ecritures);
    return 0;
}
