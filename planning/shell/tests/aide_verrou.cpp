// A planning station that takes the planning lock and then waits to be killed:
// the tests end it with SIGKILL to show that a dead station never keeps the lock.
//   planning_verrou_aide <database> <password> <station name>
#include "core/horloge.h"
#include "dm5.h"
#include "settings/parametres.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

class InterfaceMuette : public velt::db::InterfaceSession {
public:
    void message(const QString& texte) override { std::fprintf(stderr, "%s\n", qPrintable(texte)); }
    bool demandeIdentifiant(QString&, QString&) override { return false; }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 4) {
        return 2;
    }
    velt::TParametres parametres;
    InterfaceMuette interface;
    velt::planning::Tdm5 dm(parametres, interface, velt::HorlogeSysteme());
    dm.setIdentite(QString::fromLocal8Bit(argv[3]), QStringLiteral("aide"));
    velt::db::ParametresConnexion p;
    p.emplacement = QString::fromLocal8Bit(argv[1]);
    p.motDePasse = QString::fromLocal8Bit(argv[2]);
    if (!dm.cree(&p, {})) {
        return 1;
    }
    dm.setAtelierCourant(1);
    if (!dm.VerrouPlanning(velt::planning::ModeVerrou::Demande, true, 1)) {
        return 3;
    }
    std::printf("TENU\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
