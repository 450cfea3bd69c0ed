// Any template file a site imports: read, then laid out over a few rows. A
// fault is said (ErreurModele, ErreurExpression, ErreurRapport), never a crash
// or a report that never ends.
#include "miseenpage.h"
#include "modele.h"

#include <QGuiApplication>

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::unique_ptr<QGuiApplication> application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char nom[] = "fuzz_modele";
        static char* argv[] = {nom, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
    const QString texte = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        velt::rapports::ModeleRapport modele = velt::rapports::LitModele(texte);
        velt::rapports::DonneesMemoire donnees;
        donnees.principale.champs = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        for (int i = 0; i < 30; ++i) {
            donnees.principale.lignes.append({i % 3, QStringLiteral("ligne %1").arg(i), i * 1.5});
        }
        for (const auto& v : modele.vues) {
            donnees.secondaires.insert(v.nom.toUpper(), donnees.principale);
        }
        velt::rapports::MiseEnPage mise(modele, donnees, {});
        velt::rapports::PageRapport page;
        for (int n = 0; n < 200 && mise.pageSuivante(page); ++n) {
        }
        if (!mise.terminee()) {
            // 30 rows cannot take 200 pages: a layout that does not move on.
            velt::rapports::PageRapport suite;
            int encore = 0;
            while (mise.pageSuivante(suite) && ++encore < 10000) {
            }
            if (encore >= 10000) {
                __builtin_trap();
            }
        }
    } catch (const velt::rapports::ErreurModele&) {
    } catch (const velt::rapports::ErreurExpression&) {
    } catch (const velt::rapports::ErreurRapport&) {
    }
    return 0;
}
