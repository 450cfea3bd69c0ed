#include "core/cmdline.h"
#include "ui/demarrage.h"
#include "ui/fenetreprincipale.h"

#include <QLabel>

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
                     QStringLiteral("/nosplash      fenêtre de démarrage non prioritaire")};

    return velt::ExecuteProgramme(argc, argv, identite, [](velt::ContexteDemarrage& contexte) {
        auto fenetre = std::make_unique<velt::TFormPrincipale>(contexte.parametres, QStringLiteral("VELT serveur"));
        fenetre->setCentralWidget(new QLabel(QStringLiteral("Serveur de suivi de production"), fenetre.get()));
        const bool afficher = velt::ParamPresent(contexte.arguments, QStringLiteral("/debug")) ||
                              velt::ParamPresent(contexte.arguments, QStringLiteral("/m"));
        return velt::FenetrePrincipale{std::move(fenetre), afficher};
    });
}
