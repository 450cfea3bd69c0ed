// Any import file, of any kind: its lines read forward and from the last must
// agree, and every line cuts into inputs, is skipped, or is refused with its
// reason; the summaries take any result a procedure gives.
#include "importation.h"

#include <QBuffer>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QBuffer b;
    b.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    b.open(QIODevice::ReadOnly);
    QString erreur;
    const auto n = velt::rapports::CompteLignes(b, erreur);
    if (!n) {
        return 0;
    }
    std::vector<QByteArray> avant;
    {
        velt::rapports::LecteurLignes l(b, velt::rapports::LecteurLignes::Sens::Avant);
        QByteArray ligne;
        qint64 numero = 0;
        while (l.suivante(ligne, numero)) {
            avant.push_back(ligne);
        }
    }
    velt::rapports::LecteurLignes l(b, velt::rapports::LecteurLignes::Sens::Arriere, *n);
    QByteArray ligne;
    qint64 numero = 0;
    std::size_t lues = 0;
    while (l.suivante(ligne, numero)) {
        if (numero < 1 || static_cast<std::size_t>(numero) > avant.size() || avant[numero - 1] != ligne) {
            __builtin_trap();
        }
        ++lues;
        for (int genre = 0; genre < 5; ++genre) {
            const auto g = static_cast<velt::rapports::GenreImport>(genre);
            const auto decoupee = velt::rapports::DecoupeLigne(g, ligne, static_cast<int>(numero));
            velt::rapports::BilanImport bilan(g);
            bilan.enregistre(static_cast<int>(ligne.size() % 9) - 4, decoupee);
            bool fait = false;
            (void)bilan.resume(fait);
        }
    }
    if (l.erreur().isEmpty() && lues != avant.size()) {
        __builtin_trap();
    }
    return 0;
}
