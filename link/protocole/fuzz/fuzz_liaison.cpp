// Any bytes a peer could send: framing never claims more than it got, every
// record decoder reads any payload, query rows decode against any header.
#include "enregistrements.h"
#include "messages.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray octets(reinterpret_cast<const char*>(data),
                            static_cast<qsizetype>(std::min<std::size_t>(size, 70000)));
    velt::liaison::Tampon tampon(4096);
    tampon.ajoute(octets.left(octets.size() / 2));
    tampon.ajoute(octets.mid(octets.size() / 2));
    velt::liaison::Message m;
    int n = 0;
    while (tampon.suivant(m) == velt::liaison::Statut::Complet && n++ < 1000) {
        (void)velt::liaison::InfoDemarrage::decode(m.charge);
        (void)velt::liaison::EtatPosteLien::decode(m.charge);
        (void)velt::liaison::AtelierLien::decode(m.charge);
        (void)velt::liaison::Constantes::decode(m.charge);
        (void)velt::liaison::ScenarioManuel::decode(m.charge);
    }
    QVector<velt::liaison::ChampRequete> champs;
    if (velt::liaison::DecodeEntete(octets, champs) && champs.size() <= 40) {
        QVariantList valeurs;
        (void)velt::liaison::DecodeLigne(octets.mid(octets.size() / 3), champs, valeurs);
    }
    return 0;
}
