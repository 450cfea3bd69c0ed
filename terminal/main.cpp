/*
 * Starts the terminal by handing ExecuteProgramme a callback that builds the main window from the
 * startup context, routes parameters received by the guard to it and turns a fatal error into a
 * message and exit code 1.
 */
#include "fenetreinterface.h"
#include "guard/gardeinstance.h"
#include "ui/boitesmessages.h"
#include "ui/demarrage.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    velt::IdentiteProgramme identite;
    identite.nomApplication = QStringLiteral("VELT-Interface");
    identite.fichierReg = QStringLiteral("velt-server.reg");
    identite.programmeExclu = QStringLiteral("Tremolan");
    identite.messageExclusion = QStringLiteral(
        "Vous ne pouvez pas démarrer la supervision si le planning est actif.\r\nQuittez le plannig avant de démarrer "
        "la supervision.");

    return velt::ExecuteProgramme(argc, argv, identite, [](velt::ContexteDemarrage& contexte) {
        auto fenetre = std::make_unique<velt::terminal::TFormInterface>(contexte.parametres);
        QObject::connect(&contexte.garde, &velt::GardeInstance::parametreRecu, fenetre.get(),
                         &velt::TFormPrincipale::parametreRecu);
        auto* f = fenetre.get();
        f->erreurFatale = [](const QString& texte) {
            velt::MessageErreur(texte);
            QCoreApplication::exit(1);
        };
        // QCoreApplication::exit() has no effect before the event loop runs, so the zero timer
        // delays demarre() until then; a failed start ends the program only if the client is not
        // connected either.
        QTimer::singleShot(0, f, [f] {
            if (!f->demarre() && !f->client().connecte()) {
                QCoreApplication::exit(1);
            }
        });
        return velt::FenetrePrincipale{std::move(fenetre), true};
    });
}
