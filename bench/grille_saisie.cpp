// The data grid over a table of 100,000 rows on the embedded engine: opening
// to the first paint, a click on a title to the first paint (the server sorts,
// the grid reads its first block), scrolling to the end (fetch on demand), and
// the memory the rows read take. Then each reference window of the planning
// client over its own table of as many rows: opening to the first paint.
//
//   bench_grille_saisie [rows]
#include "db/dataset.h"
#include "db/firebird.h"
#include "db/modeledataset.h"
#include "db/schema.h"
#include "masterdata/referentiel.h"
#include "saisie/gestion.h"
#include "settings/parametres.h"
#include "ui/saisie/grilleplus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace velt;

namespace {

// Times the data grid and then the reference windows on databases kept in one temporary directory.
// One dataset, one TDBGestion2 and one grid go through the opening, four sorts and a scroll to the
// end, each step starting from the state the one before left. mesureReferentiel then fills a
// second database and opens its windows one after the other. Warnings go to stderr and questions
// are answered no, so nothing waits for a user.
class InterfaceMuette : public saisie::InterfaceGestion {
public:
    void avertissement(const QString& texte) override { std::fprintf(stderr, "%s\n", qPrintable(texte)); }
    bool question(const QString&) override { return false; }
};

// Resident memory of the process in MB, or 0 where /proc cannot be read. The second field of statm
// is a number of pages, taken here as 4096 bytes each: 25,600 pages give 100 MB.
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
    // render draws the widget and its children at once, without waiting for the event loop, so a
    // time read after it includes the drawing. The image takes the widget's size, so callers
    // resize first.
    QImage image(w.size(), QImage::Format_ARGB32);
    w.render(&image);
}

// Each reference table filled with `lignes` rows (what its window needs), on
// the project's own schema.
void remplitReferentiel(db::Connexion& c, int lignes)
{
    // The loop runs in the engine, with no round trip per row. Keys go from 10 to lignes + 9, so
    // 100,000 rows take 10 to 100,009. The references written 10 + MOD(:I, 20) fall between 10 and
    // 29, which needs at least 20 rows in the table they point to.
    const QString bloc = QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 10; BEGIN WHILE (I < %1 + 10) DO BEGIN %2; I = I + 1; END END");
    // The order counts: a table comes after the ones its rows refer to, workshops before machines,
    // tool states before tools, families before materials.
    const char* insertions[] = {
        "INSERT INTO SP_ATELIER (C_ATELIER, LIB_ATELIER) VALUES (:I, 'Atelier ' || :I)",
        "INSERT INTO SP_POSTE (N_POSTE, LIB_POSTE, LIB_POSTE_REDUIT, C_ATELIER, ORDRE) VALUES (:I, 'Machine ' || :I, "
        "'M' || :I, 10 + MOD(:I, 20), :I)",
        "INSERT INTO SP_GROUPE (C_GROUPE, LIB_GROUPE, CODE_GPAO) VALUES (:I, 'Groupe ' || :I, 'G' || :I)",
        "INSERT INTO SP_ETAT_OUTIL (C_ETAT_OUTIL, LIB_ETAT_OUTIL, CODE_GMAO) VALUES (:I, 'Etat ' || :I, 'E' || "
        "MOD(:I, 9999))",
        "INSERT INTO SP_OUTIL (C_OUTIL, REF_OUTIL, LIB_OUTIL, C_ETAT_OUTIL) VALUES (:I, 'O' || :I, 'Outil ' || :I, "
        "10 + MOD(:I, 20))",
        "INSERT INTO SP_FAMILLE (C_FAMILLE, LIB_FAMILLE, CODE_GPAO) VALUES (:I, 'Famille ' || :I, 'F' || MOD(:I, "
        "99999))",
        "INSERT INTO SP_MATIERE (C_MATIERE, REF_MATIERE, LIB_MATIERE, C_FAMILLE) VALUES (:I, 'MP' || :I, 'Matiere ' "
        "|| :I, 10 + MOD(:I, 20))",
        "INSERT INTO SP_CLIENT (C_CLIENT, REF_CLIENT, LIB_CLIENT) VALUES (:I, 'C' || :I, 'Client ' || :I)",
        "INSERT INTO SP_OPERATION (C_OPERATION, LIB_OPERATION) VALUES (:I, 'Operation ' || :I)",
        "INSERT INTO SP_SOUS_TRAITANT (C_SOUS_TRAITANT, REF_SOUS_TRAITANT, LIB_SOUS_TRAITANT) VALUES (:I, 'S' || :I, "
        "'Sous-traitant ' || :I)",
    };
    for (const char* insertion : insertions) {
        // The first arg fills %1 with the row count; the second then fills %2, the lowest marker
        // left, with the statement.
        c.executeImmediat(bloc.arg(lignes).arg(QString::fromLatin1(insertion)));
    }
}

void mesureReferentiel(const QString& dossier, int lignes)
{
    db::ParametresConnexion p;
    p.emplacement = QDir(dossier).filePath(QStringLiteral("referentiel.fdb"));
    db::Connexion c;
    db::ApplicateurSchema schema;
    const QString scripts = QCoreApplication::applicationDirPath() + QStringLiteral("/db");
    if (!schema.applique(c, p.emplacement, p.utilisateur, p.motDePasse,
                         db::ApplicateurSchema::scripts(scripts, false))) {
        std::printf("schema not applied: %s\n", qPrintable(schema.erreur()));
        return;
    }
    // The connection is opened here only if applying the schema left it closed.
    if (!c.estOuverte()) {
        c.ouvre(p);
    }
    QElapsedTimer chrono;
    chrono.start();
    remplitReferentiel(c, lignes);
    std::printf("\nreference tables of %d rows each built in %lld ms\n", lignes,
                static_cast<long long>(chrono.elapsed()));
    // Must come before the settings are opened, because setPath does not affect QSettings objects
    // that already exist. The windows' settings then stay in the temporary directory and not in
    // the user's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dossier);
    TParametres parametres;
    parametres.OuvreParametres(QStringLiteral("VELTBench"), true);
    InterfaceMuette interface;
    planning::ServicesFenetre services;
    services.connexion = &c;
    services.interface = &interface;
    for (const saisie::DescriptionFenetre& d : planning::DescriptionsReferentiel()) {
        std::unique_ptr<saisie::TFormDescription> f(planning::CreeFenetreReferentiel(d.nom, parametres, services));
        f->resize(1280, 800);
        // The window is built and sized before the clock restarts, so its construction is not in
        // the opening time.
        chrono.restart();
        f->ouvre();
        f->show();
        peint(*f);
        std::printf("%-18s open to first paint: %6lld ms  (%d rows read)\n", qPrintable(d.nom),
                    static_cast<long long>(chrono.elapsed()), f->dataset().RecordCount());
        // What opening the record's page and a look-up's list then costs.
        chrono.restart();
        f->onglets().setCurrentIndex(1);
        peint(*f);
        std::printf("%-18s record page shown:   %6lld ms\n", "", static_cast<long long>(chrono.elapsed()));
        // Inside this loop c is a column and hides the connection of the same name.
        for (const saisie::ColonneFenetre& c : d.colonnes) {
            // A list is asked for only on columns marked as look-ups, and a null list is skipped.
            // Only charge is timed, the count being read afterwards.
            if (saisie::TListeRecherche* l = c.recherche ? f->liste(c.champ) : nullptr) {
                chrono.restart();
                l->charge();
                std::printf("%-18s look-up %-11s %6lld ms  (%d items)\n", "", qPrintable(c.champ),
                            static_cast<long long>(chrono.elapsed()), l->count());
            }
        }
        f->close();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const int lignes = argc > 1 ? std::atoi(argv[1]) : 100000;
    // Declared before the connection, so destroyed after it: the database is let go before its
    // directory is removed.
    QTemporaryDir dossier;
    db::ParametresConnexion p;
    p.emplacement = dossier.filePath(QStringLiteral("grille.fdb"));
    db::Connexion c;
    c.cree(p);
    c.executeImmediat(
        QStringLiteral("CREATE TABLE T_GRILLE (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(20), "
                       "LIBELLE VARCHAR(60), QUANTITE INTEGER, E_MONTANT NUMERIC(15,2), JOUR DATE)"));
    // The index exists before the rows are inserted, so the build time includes keeping it up to
    // date.
    c.executeImmediat(QStringLiteral("CREATE INDEX IX_GRILLE_CODE ON T_GRILLE (CODE)"));
    QElapsedTimer chrono;
    chrono.start();
    // Multiplying by 7919 scatters the codes, so that sorting on CODE does not follow ID. With
    // 100,000 rows, row 1 gets C0007919 and row 13 gets C0002947 (102,947 modulo 100,000). arg
    // replaces both occurrences of %1, the loop limit and the modulus.
    c.executeImmediat(
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO T_GRILLE VALUES (:I, 'C' || LPAD(MOD(:I * 7919, %1), 7, '0'), "
                       "'Article ' || MOD(:I * 104729, 99991) || ' du lot ' || :I, MOD(:I, 1000), :I * 1.25, "
                       "DATEADD(MOD(:I, 3650) DAY TO DATE '2020-01-01')); I = I + 1; END END")
            .arg(lignes));
    std::printf("table of %d rows built in %lld ms\n", lignes, static_cast<long long>(chrono.elapsed()));

    // Read after the table is built, so what the engine already holds from the load is in the
    // starting figure.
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
    // The numbers are positions in the SELECT list: 0 is ID, 1 is CODE, 2 is LIBELLE. The two
    // clicks on LIBELLE must stay next to each other, since the second one reverses the sort the
    // first one set.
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
    // Reaching the bottom of the bar makes the view ask its model for more rows, which raises the
    // maximum, so the next turn has somewhere to go. Events are processed for the view to take in
    // the new rows. The loop ends when the model has nothing more to fetch.
    while (grille.modele()->canFetchMore({})) {
        grille.verticalScrollBar()->setValue(grille.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        ++etapes;
    }
    // The last fetch can add rows below the bar's position, hence one more move before the final
    // paint.
    grille.scrollToBottom();
    peint(grille);
    const qint64 defilement = chrono.elapsed();
    std::printf("scroll to the end:                    %6lld ms  (%d rows read, %d fetches)\n",
                static_cast<long long>(defilement), dataset.RecordCount(), etapes);
    const double fin = residentMo();
    std::printf("resident memory: before %.1f MB, after open %.1f MB, at the end %.1f MB\n", avant, apresOuverture,
                fin);
    // The growth counts from after the opening, and 200 is taken off the row count to match. A
    // growth of 10 MB over 100,000 rows gives 10,485,760 / 99,800, about 105 bytes.
    std::printf("memory per row read: %.0f bytes\n",
                (fin - apresOuverture) * 1024 * 1024 / (dataset.RecordCount() - 200));
    mesureReferentiel(dossier.path(), lignes);
    return 0;
}
