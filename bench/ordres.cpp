// The order window over 100,000 orders on the embedded engine: opening to the
// first paint, a click on a title to the first paint, and the creation of an
// order of three steps from the dialog's "Valider" to the list positioned on it.
//
//   bench_ordres [orders]
#include "db/dataset.h"
#include "db/firebird.h"
#include "db/schema.h"
#include "orders/creationof.h"
#include "orders/ofs.h"
#include "saisie/gestion.h"
#include "settings/parametres.h"
#include "ui/saisie/controles.h"
#include "ui/saisie/grilleplus.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace velt;

namespace {

// Times the order window on a temporary database that remplit fills, in two passes of opening,
// sorting and creating an order. Each pass builds a new window and a new creation dialog, but the
// database, the settings and this interface are shared, so the second pass meets the order and the
// sort left by the first. The window reaches the dialog through its creation callback, which
// Ajouter sets off. The interface answers no to questions and keeps the last warning, which is
// printed beside the creation time.
class InterfaceMuette : public saisie::InterfaceGestion {
public:
    void avertissement(const QString& texte) override { dernier = texte; }
    bool question(const QString&) override { return false; }
    QString dernier;
};

void peint(QWidget& w)
{
    // The drawing is finished when render returns, so the clock can be read straight after it.
    QImage image(w.size(), QImage::Format_ARGB32);
    w.render(&image);
}

// A plant of a few machines and articles, and `nombre` orders spread over them.
void remplit(db::Connexion& c, int nombre)
{
    const char* instructions[] = {
        "INSERT INTO SP_ATELIER (C_ATELIER, LIB_ATELIER) VALUES (1, 'Injection')",
        "INSERT INTO SP_FAMILLE (C_FAMILLE, LIB_FAMILLE) VALUES (1, 'Flacons')",
        "INSERT INTO SP_CLIENT (C_CLIENT, REF_CLIENT, LIB_CLIENT) VALUES (1, 'C1', 'Client 1')",
        "INSERT INTO SP_OPERATION (C_OPERATION, LIB_OPERATION) VALUES (1, 'Injection')",
        "INSERT INTO SP_GROUPE (C_GROUPE, LIB_GROUPE, CODE_GPAO) VALUES (1, 'Presses', 'PRE')",
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20) DO BEGIN "
        "INSERT INTO SP_POSTE (N_POSTE, LIB_POSTE, LIB_POSTE_REDUIT, C_ATELIER, ORDRE) VALUES (100 + :I, "
        "'Presse ' || :I, 'P' || :I, 1, :I); "
        "INSERT INTO SP_OUTIL (C_OUTIL, REF_OUTIL, LIB_OUTIL) VALUES (:I, 'M' || :I, 'Moule ' || :I); I = I + 1; END "
        "END",
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 500) DO BEGIN "
        "INSERT INTO SP_ARTICLE (C_ARTICLE, REF_ARTICLE, LIB_ARTICLE, C_FAMILLE, C_CLIENT, C_OUTIL, CADENCE) VALUES "
        "(:I, '0A' || LPAD(:I, 5, '0'), 'Article ' || MOD(:I * 7919, 997), 1, 1, 1 + MOD(:I, 20), 1200); "
        "INSERT INTO SP_GAMME (C_GAMME, C_ARTICLE, C_OPERATION, C_GROUPE, NUM_OPERATION, TPS_UNITAIRE) "
        "VALUES (3 * :I, :I, 1, 1, 10, 20); "
        "INSERT INTO SP_GAMME (C_GAMME, C_ARTICLE, C_OPERATION, C_GROUPE, NUM_OPERATION, TPS_UNITAIRE) "
        "VALUES (3 * :I + 1, :I, 1, 1, 20, 20); "
        "INSERT INTO SP_GAMME (C_GAMME, C_ARTICLE, C_OPERATION, C_GROUPE, NUM_OPERATION, TPS_UNITAIRE) "
        "VALUES (3 * :I + 2, :I, 1, 1, 30, 20); I = I + 1; END END",
    };
    for (const char* i : instructions) {
        c.executeImmediat(QString::fromLatin1(i));
    }
    // The modulos keep each reference within the rows inserted above. With 100,000 orders, order 1
    // is OF0007919, in state 1, for article 2 with tool 2 on station 102, 1001 pieces due on 2
    // January 2027. One order in three, those in state 0, has no station.
    c.executeImmediat(
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO SP_OF (C_OF, N_OF, N_OPERATION, N_OPERATION_GPAO, C_ETAT_OF, C_ARTICLE, C_OUTIL, "
                       "N_POSTE, CADENCE_GPAO, QTE_LANCEE, DATE_LIMITE, C_CLIENT, C_OPERATION) VALUES (:I, "
                       "'OF' || LPAD(MOD(:I * 7919, %1), 7, '0'), 0, '10', MOD(:I, 3), 1 + MOD(:I, 500), "
                       "1 + MOD(:I, 20), IIF(MOD(:I, 3) = 0, NULL, 101 + MOD(:I, 20)), 1200, 1000 + MOD(:I, 5000), "
                       "DATEADD(MOD(:I, 365) DAY TO DATE '2027-01-01'), 1, 1); I = I + 1; END END")
            .arg(nombre));
    // The orders above took keys 1 to nombre without drawing them from the generator. Without this
    // line, the next keys drawn would fall on rows that exist.
    c.executeImmediat(QStringLiteral("SET GENERATOR GEN_SP_OF TO %1").arg(nombre));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const int nombre = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dossier;
    db::ParametresConnexion p;
    p.emplacement = dossier.filePath(QStringLiteral("ordres.fdb"));
    db::Connexion c;
    db::ApplicateurSchema schema;
    const QString scripts = QCoreApplication::applicationDirPath() + QStringLiteral("/db");
    if (!schema.applique(c, p.emplacement, p.utilisateur, p.motDePasse,
                         db::ApplicateurSchema::scripts(scripts, false))) {
        std::printf("schema not applied: %s\n", qPrintable(schema.erreur()));
        return 1;
    }
    // Applying the schema may leave the connection open or closed; only a closed one is opened
    // here.
    if (!c.estOuverte()) {
        c.ouvre(p);
    }
    QElapsedTimer chrono;
    chrono.start();
    remplit(c, nombre);
    std::printf("%d orders built in %lld ms\n", nombre, static_cast<long long>(chrono.elapsed()));

    // Has to precede OuvreParametres: only QSettings objects created afterwards use the new path.
    // The sort saved by the windows then goes to the temporary directory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dossier.path());
    TParametres parametres;
    parametres.OuvreParametres(QStringLiteral("VELTBench"), true);
    InterfaceMuette interface;
    planning::ServicesFenetre services;
    services.connexion = &c;
    services.interface = &interface;
    {
        // The first paint of any window loads the fonts: not the list's cost.
        QWidget chauffe;
        chauffe.resize(200, 100);
        chauffe.show();
        peint(chauffe);
    }
    for (int passe = 1; passe <= 2; ++passe) {
        planning::TFormOFs f(parametres, services, false);
        f.resize(1280, 800);
        chrono.restart();
        // The list statement is run once on its own and closed, to tell its cost from that of the
        // record's look-ups, which ouvre adds. The opening timed next therefore follows a first
        // run of the same statement.
        f.dataset().Open();
        const qint64 lecture = chrono.elapsed();
        f.dataset().Close();
        chrono.restart();
        f.ouvre();
        // Read without restarting the clock, so the time to first paint printed below includes
        // this part.
        const qint64 ouvre = chrono.elapsed();
        f.show();
        peint(f);
        std::printf("pass %d: (list statement alone %lld ms, with the record's look-ups %lld ms)\n", passe,
                    static_cast<long long>(lecture), static_cast<long long>(ouvre));
        std::printf("pass %d: open to first paint:                 %6lld ms  (%d rows read)\n", passe,
                    static_cast<long long>(chrono.elapsed()), f.dataset().RecordCount());
        // Clicked twice, a title sorts ascending, then descending; the window
        // reopens on the last sort (the number, descending).
        for (const char* champ : {"DATE_LIMITE", "DATE_LIMITE", "LIB_ARTICLE", "LIB_POSTE", "N_OF", "N_OF"}) {
            chrono.restart();
            // clicTitre takes a column position, so the field's name is looked up in the dataset
            // first.
            f.grille().clicTitre(f.dataset().FieldIndex(QString::fromLatin1(champ)));
            peint(f);
            std::printf("pass %d: sort click on %-12s               %6lld ms\n", passe, champ,
                        static_cast<long long>(chrono.elapsed()));
        }
        // A new order of three steps: from "Valider" to the list positioned on it.
        planning::TFormCreationOF dialogue(c, interface, parametres);
        // The family comes before the article. Article 250 belongs to family 1, as all the
        // generated ones do, and its three routing steps make the three steps of the new order.
        dialogue.choisitFamille(1);
        dialogue.choisitArticle(250);
        // The number changes with the pass, BENCH1 then BENCH2, because the first pass's order is
        // still in the database during the second.
        dialogue.numero()->setText(QStringLiteral("BENCH%1").arg(passe));
        dialogue.quantite()->setText(QStringLiteral("1000"));
        // Stands in for showing the dialog: it validates the fields filled above and returns the
        // new key, or nullopt if validation fails. The dialog is captured by reference and
        // destroyed before the window, so the callback must run only within this pass.
        f.creation = [&dialogue]() -> std::optional<int> {
            return dialogue.valide() ? dialogue.cleCreee() : std::nullopt;
        };
        // The dialog is built and filled before this point, so only the validation, the return to
        // the list and the repaint are timed.
        chrono.restart();
        f.gestion().Ajouter();
        peint(f);
        const qint64 creation = chrono.elapsed();
        std::printf("pass %d: creation of 3 steps to list positioned: %6lld ms  (%s, on %s)\n", passe,
                    static_cast<long long>(creation), qPrintable(interface.dernier),
                    qPrintable(f.dataset().valeur(QStringLiteral("N_OF")).toString()));
        f.close();
    }
    return 0;
}
