#pragma once

class QWidget;

namespace velt {

// "Quitter": asks before the program ends; "&Aide" opens the about window.
bool ConfirmeQuitter(QWidget* fenetrePrincipale);
void AfficheAPropos(QWidget* parent);

}  // namespace velt
