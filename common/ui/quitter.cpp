/*
 * Asks the user to confirm the end of the program and shows the about box. The question is
 * skipped, with yes as the answer, when no one can reply or a stop was asked; its help button
 * leads to the about box and back to the question.
 */
#include "quitter.h"

#include "boitesmessages.h"
#include "core/terminaison.h"
#include "core/version.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace velt {

bool ConfirmeQuitter(QWidget* fenetrePrincipale)
{
    // Nobody answers a stop signal: the program ends as asked.
    if (!affichageInteractif() || ArretDemande()) {
        return true;
    }
    QMessageBox boite(fenetrePrincipale);
    boite.setWindowTitle(QStringLiteral("Quitter"));
    boite.setIcon(QMessageBox::Question);
    boite.setText(QStringLiteral("Cette action mettra fin à l'application."));
    boite.setInformativeText(QStringLiteral("Etes vous sûr de vouloir quitter ?"));
    if (fenetrePrincipale != nullptr) {
        boite.setFont(fenetrePrincipale->font());
    }
    QPushButton* oui = boite.addButton(QStringLiteral("&Oui"), QMessageBox::AcceptRole);
    boite.addButton(QStringLiteral("&Non"), QMessageBox::RejectRole);
    QPushButton* aide = boite.addButton(QStringLiteral("&Aide"), QMessageBox::HelpRole);
    // Enter therefore quits; Escape or closing the box counts as "Non", the only button with the
    // reject role.
    boite.setDefaultButton(oui);
    oui->setFocus();
    // Help closes the box like the other buttons, so the question is shown again until the answer
    // is yes or no.
    for (;;) {
        boite.exec();
        if (boite.clickedButton() == aide) {
            AfficheAPropos(fenetrePrincipale);
            continue;
        }
        return boite.clickedButton() == oui;
    }
}

void AfficheAPropos(QWidget* parent)
{
    QMessageBox::about(parent, QStringLiteral("A propos"),
                       QStringLiteral("%1\nVersion %2").arg(QApplication::applicationName(), ChaineVersionProgramme()));
}

}  // namespace velt
