// Any datagram, of any length and content, goes through the decoder: every field
// of every scenario is read, and a free-text frame's text.
#include "commandes.h"
#include "trame.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velt::plc::TUnScenario s;
    s.charge(data, std::min(size, velt::plc::kTailleDatagramme));
    volatile std::uint64_t somme = s.Scenario() + s.Ligne() + s.Msg() + s.NumeroOF();
    for (std::size_t off = 0; off < velt::plc::kTailleTrame + 8; ++off) {
        somme = somme + s.litMot(off) + s.litDoubleMot(off) + s.litOctet(off);
        somme = somme + static_cast<std::uint64_t>(s.litTexte(off, 10).size());
        (void)s.litDate(off);
    }
    somme = somme + static_cast<std::uint64_t>(s.TexteLibre().size()) +
            static_cast<std::uint64_t>(s.DebutOF_CodeOFCodeBarre().size());
    (void)somme;
    // The same bytes as a pending command text must always split into sendable parts.
    QByteArray enAttente(reinterpret_cast<const char*>(data),
                         static_cast<qsizetype>(std::min<std::size_t>(size, 6000)));
    for (int i = 0; i < 100 && !enAttente.isEmpty(); ++i) {
        const auto d = velt::plc::PrendTrame(enAttente);
        if (d.envoyer && d.trame.size() > velt::plc::kTailleMaxCommande) {
            __builtin_trap();
        }
    }
    return 0;
}
