#include "guard/gardeinstance.h"
#include "ui/demarrage.h"
#include "ui/fenetreprincipale.h"

#include <QLabel>

int main(int argc, char** argv)
{
    velt::IdentiteProgramme identite;
    identite.nomApplication = QStringLiteral("VELT-Interface");
    identite.fichierReg = QStringLiteral("velt-server.reg");
    identite.programmeExclu = QStringLiteral("Tremolan");
    identite.messageExclusion = QStringLiteral(
        "Vous ne pouvez pas démarrer la supervision si le planning est actif.\r\nQuittez le plannig avant de démarrer la supervision.");

    return velt::ExecuteProgramme(argc, argv, identite, [](velt::ContexteDemarrage& contexte) {
        auto fenetre = std::make_unique<velt::TFormPrincipale>(contexte.parametres, QStringLiteral("VELT-Interface"));
        fenetre->setCentralWidget(new QLabel(QStringLiteral("Terminal d'atelier"), fenetre.get()));
        QObject::connect(&contexte.garde, &velt::GardeInstance::parametreRecu, fenetre.get(),
                         &velt::TFormPrincipale::parametreRecu);
        return velt::FenetrePrincipale{std::move(fenetre), true};
    });
}
