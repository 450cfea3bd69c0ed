// Another station's validation as a planner sees it: the demo plant's database,
// the planning event of workshop 1 received, the workshop read again through
// the planning document, the board laid out and painted once. Prints the
// median and the slowest of the runs, from the event to the first paint.
//
//   bench_planning_document [runs]
#include "core/horloge.h"
#include "db/firebird.h"
#include "db/schema.h"
#include "dm5.h"
#include "documentplanning.h"
#include "planchewidget.h"
#include "settings/parametres.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace velt;
using namespace velt::planning;

namespace {

// Times how long a planning document and its board take to catch up when a planning event arrives.
// Tdm5 opens a freshly created demo database, DocumentPlanning reads from it, and TPlancheWidget
// shows the document's planning. main injects the event through dm.alerte; the document's signals
// then make the board forget its orders, lay itself out again and paint into an image.
// InterfaceMuette sends messages to stderr and declines to supply credentials, so no login prompt
// holds up the run.
class InterfaceMuette : public db::InterfaceSession {
public:
    void message(const QString& texte) override { std::fprintf(stderr, "%s\n", qPrintable(texte)); }
    bool demandeIdentifiant(QString&, QString&) override { return false; }
};

}  // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin when constructed, so this has to come first; a value
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // At least one run, because the median and back() below need a non-empty list.
    const int tours = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir dossier;
    // setPath only affects QSettings objects created afterwards, so it precedes the settings and
    // session objects.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dossier.path());
    const QString emplacement = dossier.filePath(QStringLiteral("demo.fdb"));
    db::ApplicateurSchema applicateur;
    {
        // This connection lives only in the block and is gone before dm opens the same file.
        db::Connexion creation;
        if (!applicateur.applique(
                creation, emplacement, QStringLiteral("SYSDBA"), QString(),
                db::ApplicateurSchema::scripts(QCoreApplication::applicationDirPath() + QStringLiteral("/db"), true))) {
            std::fprintf(stderr, "%s\n", qPrintable(applicateur.erreur()));
            return 1;
        }
    }
    TParametres parametres;
    InterfaceMuette interface;
    HorlogeManuelle horloge;
    Tdm5 dm(parametres, interface, horloge);
    db::ParametresConnexion p;
    p.emplacement = emplacement;
    if (!dm.cree(&p, {})) {
        return 1;
    }
    DocumentPlanning doc(dm);
    TPlancheWidget planche(doc.planning());
    planche.resize(1600, 700);
    QImage image(1600, 700, QImage::Format_ARGB32_Premultiplied);
    QObject::connect(&doc, &DocumentPlanning::avantRechargement, &planche, &TPlancheWidget::oublieOFs);
    // Connected before ouvre, so a reload signalled during opening is handled too.
    QObject::connect(&doc, &DocumentPlanning::recharge, &planche, [&] {
        const auto [debut, fin] = doc.plage();
        planche.geometrie().PlageDebut = debut;
        planche.geometrie().PlageFin = fin;
        planche.actualise();
        QPainter painter(&image);
        planche.peins(painter);
    });
    if (!doc.ouvre(1)) {
        return 1;
    }
    std::vector<double> durees;
    QElapsedTimer chrono;
    for (int t = 0; t < tours; ++t) {
        horloge.avance(6000);  // past the echo of any validation of this station
        chrono.restart();
        dm.alerte(QStringLiteral("SP_PLANNIFICATION_1"));
        // The time is read as soon as alerte returns, so the figure covers the reload and the
        // paint only as long as both run inside that call.
        durees.push_back(chrono.nsecsElapsed() / 1e6);
    }
    // Sorting puts the slowest run last and the median at size / 2: with 20 runs that is index 10,
    // the upper of the two middle values.
    std::sort(durees.begin(), durees.end());
    std::printf("demo workshop 1: %zu orders on %d lines\n", doc.planning().Liste.NbTotal(), doc.planning().NbLignes());
    std::printf(
        "reload after another station's validation, event to first paint: median %.1f ms, slowest %.1f ms "
        "(%d runs)\n",
        durees[durees.size() / 2], durees.back(), tours);
    dm.ferme();
    return 0;
}
