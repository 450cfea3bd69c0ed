#pragma once

#include <QString>

#include <functional>

class QDialog;
class QDialogButtonBox;
class QWidget;

namespace velt {

// The standard message boxes. Without a screen (offscreen platform, a headless
// server) nobody could answer a modal box: the text goes to the standard error
// instead and questions take their safe answer (No).
void MessageAvertissement(const QString& texte);
bool QuestionAvertissement(const QString& texte);
void MessageErreur(const QString& texte);
bool Confirmation(const QString& texte);
void MessageInformation(const QString& texte);
// "Erreur dans <lieu> avec le message: ..."
void RapportErreur(const QString& lieu, const QString& message);

bool affichageInteractif();

// A dialog's "Valider" and "Annuler": "Valider" closes it only when `valide`
// accepted what was typed (it says why otherwise).
QDialogButtonBox* BoutonsValiderAnnuler(QDialog& dialogue, const std::function<bool()>& valide);

}  // namespace velt
