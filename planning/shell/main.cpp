#include "core/cmdline.h"
#include "guard/gardeinstance.h"
#include "ui/demarrage.h"
#include "ui/fenetreprincipale.h"

#include <QLabel>

int main(int argc, char** argv)
{
    velt::IdentiteProgramme identite;
    identite.nomApplication = QStringLiteral("Tremolan");
    identite.fichierReg = QStringLiteral("tremolan.reg");
    identite.verifieSauvegarde = true;
    identite.programmeExclu = QStringLiteral("VELT-Serveur");
    identite.messageExclusion = QStringLiteral(
        "Vous ne pouvez pas démarrer le planning si la supervision est active.\r\nQuittez la supervision avant de "
        "démarrer le planning.");
    identite.parametreTransmis = QStringLiteral("/alias");
    identite.aide = {QStringLiteral("/alias:NOM     base de données à ouvrir"),
                     QStringLiteral("/test_fermeture  contrôle de la fermeture automatique")};

    return velt::ExecuteProgramme(argc, argv, identite, [](velt::ContexteDemarrage& contexte) {
        auto fenetre = std::make_unique<velt::TFormPrincipale>(contexte.parametres, QStringLiteral("Tremolan"));
        fenetre->setCentralWidget(new QLabel(QStringLiteral("Planification de la production"), fenetre.get()));
        QObject::connect(&contexte.garde, &velt::GardeInstance::parametreRecu, fenetre.get(),
                         &velt::TFormPrincipale::parametreRecu);
        return velt::FenetrePrincipale{std::move(fenetre), true};
    });
}
