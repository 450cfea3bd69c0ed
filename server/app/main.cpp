#include "core/cmdline.h"
#include "core/paths.h"
#include "serveursuivi.h"
#include "ui/demarrage.h"
#include "ui/fenetreprincipale.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv)
{
    velt::IdentiteProgramme identite;
    identite.nomApplication = QStringLiteral("VELT-Serveur");
    identite.fichierReg = QStringLiteral("velt-server.reg");
    identite.amenerAuPremierPlan = false;
    identite.programmeExclu = QStringLiteral("Tremolan");
    identite.messageExclusion = QStringLiteral(
        "Vous ne pouvez pas démarrer la supervision si le planning est actif.\r\nQuittez le plannig avant de démarrer la supervision.");
    // The server runs on without its window: it lives in the notification area.
    identite.quitterSurDerniereFenetre = false;
    identite.aide = {QStringLiteral("/m             affiche la fenêtre principale"),
                     QStringLiteral("/debug         charge les automates sans ouvrir leur liaison"),
                     QStringLiteral("/nosplash      fenêtre de démarrage non prioritaire")};

    return velt::ExecuteProgramme(argc, argv, identite, [](velt::ContexteDemarrage& contexte) {
        auto fenetre = std::make_unique<velt::TFormPrincipale>(contexte.parametres, QStringLiteral("VELT serveur"));
        fenetre->setCentralWidget(new QLabel(QStringLiteral("Serveur de suivi de production"), fenetre.get()));
        const bool afficher = velt::ParamPresent(contexte.arguments, QStringLiteral("/debug")) ||
                              velt::ParamPresent(contexte.arguments, QStringLiteral("/m"));
        auto* serveur = new velt::serveur::ServeurSuivi(contexte.parametres, contexte.arguments,
                                                        QDir(velt::DossierExecutable()).filePath(QStringLiteral("Debug")),
                                                        fenetre.get());
        // Without a screen the journal also goes to standard output (a service's log).
        serveur->setEchoSortie(QGuiApplication::platformName() == QLatin1String("offscreen") || !afficher);
        QTimer::singleShot(0, serveur, [serveur] {
            if (!serveur->demarre()) {
                QCoreApplication::exit(1);
            }
        });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, serveur, [serveur] { serveur->arrete(); });
        return velt::FenetrePrincipale{std::move(fenetre), afficher};
    });
}
