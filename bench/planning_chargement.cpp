// The planning loader on a generated plant: 10,000 open orders on 50 lines
// with three-shift calendars in an embedded database. Prints (1) the raw fetch
// of the loader's queries (rows read, nothing built), (2) the full load into
// the engine with every date computed, (3) the validation of 1,000 moved
// orders in one transaction.
//
//   bench_planning_chargement [orders] [lines]
#include "core/dates.h"
#include "db/firebird.h"
#include "db/schema.h"
#include "dbplanning.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace velt;
using namespace velt::planning;

namespace {

// Builds a scratch database, fills it with one server-side block, then times reads and writes over
// a single connection. lectureBrute runs the queries and keeps nothing, and its time becomes the
// denominator of the load ratio. main then attaches a TDBPlanningKTR to an in-memory TPlanningKTR,
// and two passes of moves edit that planning before sauve writes the changes. The order of the
// passes matters: the second finds its orders by the negative line code that the first gave them,
// and is validated only if the first validation succeeded.
qint64 lectureBrute(db::Connexion& c)
{
    // The ORDER BY clauses belong to the measured work, so the server's sorting time counts in the
    // raw figure.
    const char* requetes[] = {
        "SELECT * FROM SP_LISTE_POSTE_PLANNING(0)",
        "SELECT N_POSTE, C_GROUPE FROM SP_GROUPE_POSTE ORDER BY N_POSTE, C_GROUPE",
        "SELECT N_POSTE, C_JOUR, LIB_POSTE, EFFICACITE, COULEUR, MOTIF, H_DEBUT, C_ETAT_CAL FROM "
        "SP_VUECAL_POSTE_PLANNING ORDER BY N_POSTE, C_JOUR, H_DEBUT",
        "SELECT N_POSTE, LIB_POSTE, EFFICACITE, COULEUR, MOTIF, DH_DEBUT, DH_FIN, C_ETAT_CAL FROM "
        "SP_VUECAL_PART_POSTE_PLANNING ORDER BY N_POSTE, DH_DEBUT, DH_FIN",
        "SELECT * FROM SP_LISTE_OF_PLANNING_3(1, 0) ORDER BY N_POSTE, INDICE_LIGNE, C_ETAT_OF DESC, DHD_OF ASC",
        "SELECT C_FAMILLE, TEMPS_PREPA FROM SP_FAMILLE ORDER BY C_FAMILLE",
        "SELECT C_OF, C_ARTICLE, C_FAMILLE, TYPE_LIAISON FROM SP_LISTE_OF_ARTICLE(0)",
    };
    qint64 lignes = 0;
    // One read transaction spans the seven queries, so its start and its commit are paid once per
    // call, inside the measured time.
    db::Transaction t(c, db::Transaction::Acces::Lecture);
    for (const char* sql : requetes) {
        db::Requete r(t, QString::fromLatin1(sql));
        r.execute();
        while (r.suivant()) {
            // Reading each value and dropping it makes the figure include field access, not just
            // moving the cursor.
            for (int i = 0; i < r.nbChamps(); ++i) {
                (void)r.valeur(i);
            }
            ++lignes;
        }
    }
    t.valide();
    return lignes;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int nbOF = argc > 1 ? std::atoi(argv[1]) : 10000;
    // Must be at least 1: it is the divisor of MOD and of the hour offsets in the SQL block, and
    // of the line choice in the replanning loop.
    const int nbLignes = argc > 2 ? std::atoi(argv[2]) : 50;
    // Declared before the connection, so it is destroyed after it: the folder is removed once the
    // connection object is gone.
    QTemporaryDir dossier;
    const QString emplacement = dossier.filePath(QStringLiteral("plan.fdb"));
    const QString scripts = QCoreApplication::applicationDirPath() + QStringLiteral("/db");
    db::ApplicateurSchema applicateur;
    db::Connexion c;
    QElapsedTimer chrono;
    chrono.start();
    if (!applicateur.applique(c, emplacement, QStringLiteral("SYSDBA"), QString(),
                              db::ApplicateurSchema::scripts(scripts, false))) {
        std::fprintf(stderr, "%s\n", qPrintable(applicateur.erreur()));
        return 1;
    }
    db::ParametresConnexion p;
    p.emplacement = emplacement;
    c.ouvre(p);
    c.executeImmediat(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE L INTEGER = 1; DECLARE I INTEGER = 1; DECLARE D TIMESTAMP; BEGIN "
            "INSERT INTO SP_ATELIER (C_ATELIER, LIB_ATELIER) VALUES (1, 'Atelier'); "
            "INSERT INTO SP_ARTICLE (C_ARTICLE, REF_ARTICLE, LIB_ARTICLE) VALUES (1, 'ART', 'Article'); "
            "INSERT INTO SP_ETAT_CAL (C_ETAT_CAL, LIB_ETAT_CAL, EFFICACITE) VALUES (1, 'Ouvert', 100); "
            "INSERT INTO SP_ETAT_CAL (C_ETAT_CAL, LIB_ETAT_CAL, EFFICACITE) VALUES (2, 'Fermé', 0); "
            "WHILE (L <= %2) DO BEGIN "
            "  INSERT INTO SP_POSTE (N_POSTE, LIB_POSTE, C_ATELIER) VALUES (:L, 'Ligne ' || :L, 1); "
            "  INSERT INTO SP_CAL_POSTE (C_CAL_POSTE, N_POSTE, C_JOUR, H_DEBUT, C_ETAT_CAL) VALUES (3 * :L, :L, 1, "
            "'00:00', 2); "
            "  INSERT INTO SP_CAL_POSTE (C_CAL_POSTE, N_POSTE, C_JOUR, H_DEBUT, C_ETAT_CAL) "
            "    VALUES (3 * :L + 1, :L, 2, '05:00', 1); "
            "  INSERT INTO SP_CAL_POSTE (C_CAL_POSTE, N_POSTE, C_JOUR, H_DEBUT, C_ETAT_CAL) "
            "    VALUES (3 * :L + 2, :L, 7, '05:00', 2); "
            "  INSERT INTO SP_CAL_PART_POSTE (C_CAL_PART_POSTE, N_POSTE, DH_DEBUT, DH_FIN, C_ETAT_CAL) "
            "    VALUES (:L, :L, DATEADD(30 DAY TO CURRENT_DATE), DATEADD(31 DAY TO CURRENT_DATE), 2); "
            "  L = L + 1; END "
            "D = CURRENT_TIMESTAMP; "
            "WHILE (I <= %1) DO BEGIN "
            "  INSERT INTO SP_OF (C_OF, N_OF, C_ETAT_OF, C_ARTICLE, N_POSTE, CADENCE_GPAO, QTE_LANCEE, VALIDE, DHD_OF, "
            "    DHD_PROD, DHF_PROD, DHF_OF) VALUES (:I, 'OF' || :I, 1, 1, MOD(:I, %2) + 1, 1200, 2000 + MOD(:I * 37, "
            "5000), "
            "    1, DATEADD((:I / %2) HOUR TO :D), DATEADD((:I / %2) HOUR TO :D), DATEADD((:I / %2 + 1) HOUR TO :D), "
            "    DATEADD((:I / %2 + 1) HOUR TO :D)); "
            "  I = I + 1; END END")
            .arg(nbOF)
            .arg(nbLignes));
    std::printf("plant of %d orders on %d lines built in %lld ms\n", nbOF, nbLignes,
                static_cast<long long>(chrono.elapsed()));

    // Once to warm the page cache, then measured.
    lectureBrute(c);
    chrono.restart();
    const qint64 lignes = lectureBrute(c);
    const qint64 brute = chrono.nsecsElapsed();
    std::printf("raw fetch of the loader's queries:    %7.1f ms  (%lld rows)\n", brute / 1e6,
                static_cast<long long>(lignes));

    TPlanningKTR planning;
    // Fixed once before the load, and used again below as the start date of the replanned orders.
    planning.Maintenant = versDateTime(QDateTime::currentDateTime());
    TDBPlanningKTR chargeur(c, planning);
    chrono.restart();
    // Activation does the loading, so it stands alone between the restart and the reading of the
    // timer; building the two objects is not counted.
    chargeur.setActive(true);
    const qint64 chargement = chrono.nsecsElapsed();
    std::printf("full load into the engine, dates:    %7.1f ms  (%zu orders, ratio to the raw fetch %.2f)\n",
                chargement / 1e6, planning.Liste.NbTotal(), double(chargement) / double(brute));

    // 1,000 orders taken off their lines into the waiting zone: exactly those change.
    const auto valide = [&](const char* quoi) {
        // Taken before sauve and before the timer starts, so it is the number of changes pending
        // when the save began and costs nothing in the figure.
        const int modifies = static_cast<int>(chargeur.ofsModifies().size());
        QElapsedTimer c2;
        c2.start();
        const RapportValidation r = chargeur.sauve();
        std::printf("validation, %-26s %7.1f ms  (%d changed, %d written, one transaction%s)\n", quoi,
                    c2.nsecsElapsed() / 1e6, modifies, r.nbEcrits,
                    r.resultat == ResultatValidation::Validee ? "" : ", FAILED");
        return r;
    };
    int deplaces = 0;
    // The step of 7 spreads the moves over the list. Reaching 1,000 takes at least 6,994 orders,
    // as the last index is 6,993; a board of 1,000 orders yields 143 at most.
    for (std::size_t i = 0; i < planning.Liste.NbTotal() && deplaces < 1000; i += 7) {
        TBaseOF* of = planning.Liste.Total(i);
        if (of->IsOFReel() && of->CodeLigne > 0) {
            planning.Planifie(of, -1, 0);
            ++deplaces;
        }
    }
    RapportValidation rapport = valide("1,000 orders unplanned:");
    // The same orders planned again at the start of their neighbour line: the
    // line's later orders move with them.
    deplaces = 0;
    for (std::size_t i = 0; i < planning.Liste.NbTotal() && deplaces < 1000; i += 7) {
        TBaseOF* of = planning.Liste.Total(i);
        // The negative line code left by the first pass is the only mark that an order is waiting,
        // so orders still on a line are passed over.
        if (of->IsOFReel() && of->CodeLigne < 0) {
            planning.Planifie(of, static_cast<int>(i % nbLignes) + 1, planning.Maintenant);
            ++deplaces;
        }
    }
    // After a failed first validation the second is skipped, and rapport keeps the failure for the
    // exit code.
    if (rapport.resultat == ResultatValidation::Validee) {
        rapport = valide("1,000 orders replanned:");
    }
    return rapport.resultat == ResultatValidation::Validee ? 0 : 1;
}
