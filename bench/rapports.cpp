// A long report on the embedded engine: the events of a month, 10,000 state
// periods over the demo plant's lines (some 200 pages). Measured in one run:
// the rows fetched alone (as the report converts them), the same report laid
// out and written to a PDF, the first page of a preview drawn, and the memory
// while the pages are written.
//
//   bench_rapports [rows]
#include "impressionrapport.h"
#include "magasin.h"
#include "requetesrapports.h"

#include "db/firebird.h"
#include "db/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <unistd.h>
#include <cstdio>
#include <fstream>

using namespace velt;
using namespace velt::rapports;

namespace {

double rssMo()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long residentes = 0;
    statm >> pages >> residentes;
    return static_cast<double>(residentes) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// `lignes` state periods of a few minutes each over March 2024, line after line.
void remplit(db::Connexion& c, int lignes)
{
    c.executeImmediat(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE P INTEGER; DECLARE D TIMESTAMP; BEGIN "
            "WHILE (I < %1) DO BEGIN "
            "P = DECODE(MOD(I, 12), 0, 101, 1, 102, 2, 103, 3, 104, 4, 105, 5, 201, 6, 202, 7, 203, 8, 204, 9, 301, "
            "10, 302, 303); "
            "D = DATEADD(I * 3 MINUTE TO TIMESTAMP '2024-03-01 06:00:00'); "
            "INSERT INTO SP_HISTO_ETAT (C_HISTO, N_POSTE, C_OF, C_EQUIPE, C_ETAT_POSTE, DH_DEBUT, DH_FIN) VALUES "
            "(GEN_ID(GEN_SP_HISTO_ETAT, 1), :P, 1, 1 + MOD(:I, 3), DECODE(MOD(:I, 4), 0, 4000, 1, 6001, 2, 3001, "
            "4001), "
            ":D, DATEADD(2 MINUTE TO :D)); I = I + 1; END END")
            .arg(lignes));
}

DemandeRapport demande()
{
    ParametresRapportDates p;
    p.debut = QDate(2024, 3, 1);
    p.fin = QDate(2024, 3, 31);
    const RequeteRapport r = ConstruitRapportDates(GenreRapportDates::ListeEvenements, p);
    DemandeRapport d;
    d.nom = r.nom;
    d.titre = QStringLiteral("Liste évênements");
    d.sql = r.sql;
    d.parametres = {{QStringLiteral("DEBUT"), p.debut}, {QStringLiteral("FIN"), p.fin}};
    return d;
}

// The rows alone, read and converted as the report reads them.
double lectureSeule(db::Connexion& c, const QString& sql, int& n)
{
    QElapsedTimer t;
    t.start();
    db::Transaction tr(c, db::Transaction::Acces::Lecture, db::Transaction::Verrou::SansAttente);
    db::Requete r(tr, sql);
    r.execute();
    n = 0;
    QVariantList ligne;
    while (r.suivant()) {
        ligne.clear();
        for (int i = 0; i < r.nbChamps(); ++i) {
            ligne.append(ValeurRapport(r, i));
        }
        ++n;
    }
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int lignes = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dossier;
    const QString base = dossier.filePath(QStringLiteral("rapports.fdb"));
    const QString scripts = QCoreApplication::applicationDirPath() + QStringLiteral("/db");
    db::Connexion c;
    db::ApplicateurSchema schema;
    if (!schema.applique(c, base, QStringLiteral("SYSDBA"), {}, db::ApplicateurSchema::scripts(scripts, true)) ||
        !schema.installeModeles(c, scripts + QStringLiteral("/rapports"))) {
        std::fprintf(stderr, "%s\n", qPrintable(schema.erreur()));
        return 1;
    }
    remplit(c, lignes);
    const DemandeRapport d = demande();
    const QByteArray modele = MagasinModeles(c).lit(d.nom);

    int n = 0;
    lectureSeule(c, d.sql, n);  // the engine's cache warm for both
    double lecture = 1e30;
    for (int i = 0; i < 3; ++i) {
        lecture = std::min(lecture, lectureSeule(c, d.sql, n));
    }

    // The first page of a preview: from the template to the page on screen.
    QElapsedTimer t;
    t.start();
    {
        RapportPrepare prepare(modele, d);
        DonneesSql donnees(c, prepare.modele(), prepare.appliqueRecherches());
        MiseEnPage mise(prepare.modele(), donnees, Environnement{d.titre, d.parametres, {}});
        PageRapport page;
        mise.pageSuivante(page);
        QImage ecran(1000, 1414, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&ecran);
        DessinePage(p, page, mise.taillePage(), QRectF(0, 0, 1000, 1414));
    }
    const double premiere = static_cast<double>(t.nsecsElapsed()) / 1e6;

    // The layout alone: the rows read, the bands made, no page drawn.
    t.restart();
    int pagesMises = 0;
    std::vector<PageRapport> faites;
    QSizeF taille;
    {
        RapportPrepare prepare(modele, d);
        DonneesSql donnees(c, prepare.modele(), prepare.appliqueRecherches());
        MiseEnPage mise(prepare.modele(), donnees, Environnement{d.titre, d.parametres, {}});
        PageRapport page;
        while (mise.pageSuivante(page)) {
            ++pagesMises;
            if (qEnvironmentVariableIsSet("VELT_BENCH_DESSIN")) {
                faites.push_back(page);
            }
        }
        taille = mise.taillePage();
    }
    const double miseEnPage = static_cast<double>(t.nsecsElapsed()) / 1e6;
    // With VELT_BENCH_DESSIN: the pages drawn again and again into a PDF (a profiler's run).
    for (int i = 0; i < 5 && !faites.empty(); ++i) {
        t.restart();
        QPdfWriter sortie(dossier.filePath(QStringLiteral("dessin.pdf")));
        sortie.setResolution(300);
        QPainter p(&sortie);
        for (std::size_t k = 0; k < faites.size(); ++k) {
            if (k > 0) {
                sortie.newPage();
            }
            DessinePage(p, faites[k], taille, QRectF(0, 0, sortie.width(), sortie.height()));
        }
        p.end();
        std::printf("drawing alone: %.0f ms\n", static_cast<double>(t.nsecsElapsed()) / 1e6);
    }

    // The whole report into a PDF, the memory read as the pages go.
    double pdf = 1e30;
    int pages = 0;
    double rss20 = 0;
    double rssFin = 0;
    double rssAvant = 0;
    for (int essai = 0; essai < 2; ++essai) {
        rssAvant = rssMo();
        t.restart();
        RapportPrepare prepare(modele, d);
        DonneesSql donnees(c, prepare.modele(), prepare.appliqueRecherches());
        MiseEnPage mise(prepare.modele(), donnees, Environnement{d.titre, d.parametres, {}});
        QPdfWriter sortie(dossier.filePath(QStringLiteral("rapport.pdf")));
        sortie.setResolution(300);
        sortie.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        int vues = 0;
        pages = ImprimePages(mise, sortie, [&] {
            if (++vues == 20) {
                rss20 = rssMo();
            }
            return false;
        });
        rssFin = rssMo();
        pdf = std::min(pdf, static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::printf("rows fetched alone: %d in %.0f ms (%.0f rows/s)\n", n, lecture, n / (lecture / 1000.0));
    std::printf("report to PDF: %d pages in %.0f ms, %.2fx the fetch (target <= 3x)\n", pages, pdf, pdf / lecture);
    std::printf("layout alone: %d pages in %.0f ms, %.2fx the fetch\n", pagesMises, miseEnPage, miseEnPage / lecture);
    std::printf("first preview page: %.0f ms (target < 300 ms)\n", premiere);
    std::printf("RSS: %.1f MB before, %.1f MB at page 20, %.1f MB after page %d\n", rssAvant, rss20, rssFin, pages);
    std::printf("held: %d pages at %.2fx the fetch, first page %.0f ms, RSS growth %.1f MB from page 20 to %d\n", pages,
                pdf / lecture, premiere, rssFin - rss20, pages);
    return 0;
}
