#include "core/cmdline.h"
#include "core/paths.h"
#include "fenetreserveur.h"
#include "serveursuivi.h"
#include "ui/demarrage.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    // Every journal line and every event reads the local time, and with TZ
    // unset the C library looks at /etc/localtime again each time: several
    // file lookups per frame. The same zone named once is read once; a zone
    // changed on the machine reaches the server when it restarts.
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", ":/etc/localtime");
    }
    velt::IdentiteProgramme identite;
    identite.nomApplication = QStringLiteral("VELT-Serveur");
    identite.fichierReg = QStringLiteral("velt-server.reg");
    identite.amenerAuPremierPlan = false;
    identite.programmeExclu = QStringLiteral("Tremolan");
    identite.messageExclusion = QStringLiteral(
        "Vous ne pouvez pas démarrer la supervision si le planning est actif.\r\nQuittez le plannig avant de démarrer "
        "la supervision.");
    // The server runs on without its window: it lives in the notification area.
    identite.quitterSurDerniereFenetre = false;
    identite.aide = {QStringLiteral("/m             affiche la fenêtre principale"),
                     QStringLiteral("/debug         charge les automates sans ouvrir leur liaison"),
                     QStringLiteral("/redemarrer    redémarrage demandé (noté au journal)"),
                     QStringLiteral("/nosplash      fenêtre de démarrage non prioritaire")};

    return velt::ExecuteProgramme(argc, argv, identite, [](velt::ContexteDemarrage& contexte) {
        auto* serveur = new velt::serveur::ServeurSuivi(
            contexte.parametres, contexte.arguments, QDir(velt::DossierExecutable()).filePath(QStringLiteral("Debug")));
        auto fenetre = std::make_unique<velt::serveur::TFormPrincipaleServeur>(contexte.parametres, *serveur);
        serveur->setParent(fenetre.get());
        const bool debug = velt::ParamPresent(contexte.arguments, QStringLiteral("/debug"));
        const bool afficher = debug || velt::ParamPresent(contexte.arguments, QStringLiteral("/m"));
        // Without a screen the journal also goes to standard output (a service's log).
        const bool sansEcran = QGuiApplication::platformName() == QLatin1String("offscreen") ||
                               QGuiApplication::platformName() == QLatin1String("minimal");
        serveur->setEchoSortie(sansEcran || !afficher);
        auto* principale = fenetre.get();
        QTimer::singleShot(0, serveur, [serveur, principale, debug, sansEcran] {
            if (!serveur->demarre()) {
                QCoreApplication::exit(1);
                return;
            }
            principale->actualiseIcone();
            if (debug && !sansEcran) {
                principale->ouvreConsole();
            }
        });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, serveur, [serveur] { serveur->arrete(); });
        return velt::FenetrePrincipale{std::move(fenetre), afficher};
    });
}
