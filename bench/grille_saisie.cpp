// The data grid over a table of 100,000 rows on the embedded engine: opening
// to the first paint, a click on a title to the first paint (the server sorts,
// the grid reads its first block), scrolling to the end (fetch on demand), and
// the memory the rows read take.
//
//   bench_grille_saisie [rows]
#include "db/dataset.h"
#include "db/firebird.h"
#include "db/modeledataset.h"
#include "saisie/gestion.h"
#include "ui/saisie/grilleplus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>

using namespace velt;

namespace {

class InterfaceMuette : public saisie::InterfaceGestion {
public:
    void avertissement(const QString& texte) override { std::fprintf(stderr, "%s\n", qPrintable(texte)); }
    bool question(const QString&) override { return false; }
};

double residentMo()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> champs = f.readAll().split(' ');
    return champs.value(1).toDouble() * 4096.0 / (1024.0 * 1024.0);
}

// Paints the grid as the screen would, so the time includes the first paint.
void peint(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    w.render(&image);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const int lignes = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dossier;
    db::ParametresConnexion p;
    p.emplacement = dossier.filePath(QStringLiteral("grille.fdb"));
    db::Connexion c;
    c.cree(p);
    c.executeImmediat(
        QStringLiteral("CREATE TABLE T_GRILLE (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(20), "
                       "LIBELLE VARCHAR(60), QUANTITE INTEGER, E_MONTANT NUMERIC(15,2), JOUR DATE)"));
    c.executeImmediat(QStringLiteral("CREATE INDEX IX_GRILLE_CODE ON T_GRILLE (CODE)"));
    QElapsedTimer chrono;
    chrono.start();
    c.executeImmediat(
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO T_GRILLE VALUES (:I, 'C' || LPAD(MOD(:I * 7919, %1), 7, '0'), "
                       "'Article ' || MOD(:I * 104729, 99991) || ' du lot ' || :I, MOD(:I, 1000), :I * 1.25, "
                       "DATEADD(MOD(:I, 3650) DAY TO DATE '2020-01-01')); I = I + 1; END END")
            .arg(lignes));
    std::printf("table of %d rows built in %lld ms\n", lignes, static_cast<long long>(chrono.elapsed()));

    const double avant = residentMo();
    db::DataSet dataset;
    dataset.setConnexion(&c);
    dataset.setSelectSQL(
        QStringLiteral("SELECT ID, CODE, LIBELLE, QUANTITE, E_MONTANT, JOUR FROM T_GRILLE\nORDER BY ID"));
    dataset.setTableModifiable(QStringLiteral("T_GRILLE"), {QStringLiteral("ID")});
    InterfaceMuette interface;
    saisie::TDBGestion2 gestion(interface);
    gestion.setDataSet(&dataset);
    saisie::TDBGridPlus grille(gestion, interface);
    grille.resize(1280, 800);

    chrono.restart();
    dataset.Open();
    grille.show();
    peint(grille);
    const qint64 ouverture = chrono.elapsed();
    std::printf("open to first paint:                  %6lld ms  (%d rows read)\n", static_cast<long long>(ouverture),
                dataset.RecordCount());
    const double apresOuverture = residentMo();

    struct Tri {
        const char* nom;
        int colonne;
    };
    for (const Tri& t : {Tri{"indexed column (CODE)", 1}, Tri{"column without index (LIBELLE)", 2},
                         Tri{"same column, descending", 2}, Tri{"primary key", 0}}) {
        chrono.restart();
        grille.clicTitre(t.colonne);
        peint(grille);
        std::printf("sort click on %-31s %6lld ms  (%d rows read)\n", t.nom, static_cast<long long>(chrono.elapsed()),
                    dataset.RecordCount());
    }

    chrono.restart();
    int etapes = 0;
    while (grille.modele()->canFetchMore({})) {
        grille.verticalScrollBar()->setValue(grille.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        ++etapes;
    }
    grille.scrollToBottom();
    peint(grille);
    const qint64 defilement = chrono.elapsed();
    std::printf("scroll to the end:                    %6lld ms  (%d rows read, %d fetches)\n",
                static_cast<long long>(defilement), dataset.RecordCount(), etapes);
    const double fin = residentMo();
    std::printf("resident memory: before %.1f MB, after open %.1f MB, at the end %.1f MB\n", avant, apresOuverture,
                fin);
    std::printf("memory per row read: %.0f bytes\n",
                (fin - apresOuverture) * 1024 * 1024 / (dataset.RecordCount() - 200));
    return 0;
}
