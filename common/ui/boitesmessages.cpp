/*
 * Shows messages and questions either as modal boxes over the active window, titled with the
 * application name, or as text on the standard error. Each function asks affichageInteractif
 * first, and RapportErreur follows the same choice by going through MessageErreur. The button pair
 * for dialogs stands apart: it ties "Valider" to a check supplied by the caller.
 */
#include "boitesmessages.h"

#include "core/messages.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace velt {

namespace {

void versSortieErreur(const char* genre, const QString& texte)
{
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    std::fprintf(stderr, "%s: %s\n", genre, texte.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

bool affichageInteractif()
{
    const QString plateforme = QGuiApplication::platformName();
    // The cast also fails when no application exists yet or when it is not a QApplication, so an
    // early message goes to the standard error instead of crashing in a widget.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           plateforme != QStringLiteral("offscreen") && plateforme != QStringLiteral("minimal");
}

void MessageAvertissement(const QString& texte)
{
    if (!affichageInteractif()) {
        return versSortieErreur("Avertissement", texte);
    }
    QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationName(), texte);
}

bool QuestionAvertissement(const QString& texte)
{
    if (!affichageInteractif()) {
        versSortieErreur("Avertissement", texte);
        return false;
    }
    // "No" is the default button, so a hasty Enter refuses; only an explicit Yes returns true.
    return QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationName(), texte,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void MessageErreur(const QString& texte)
{
    if (!affichageInteractif()) {
        return versSortieErreur("Erreur", texte);
    }
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), texte);
}

bool Confirmation(const QString& texte)
{
    if (!affichageInteractif()) {
        versSortieErreur("Confirmation", texte);
        return false;
    }
    // Here Enter confirms, unlike in QuestionAvertissement: keep this one for actions the user has
    // just asked for.
    return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationName(), texte,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void MessageInformation(const QString& texte)
{
    if (!affichageInteractif()) {
        return versSortieErreur("Information", texte);
    }
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(), texte);
}

void RapportErreur(const QString& lieu, const QString& message)
{
    // Both values go in with one arg call, so a "%1" inside the message is not taken for a
    // placeholder.
    MessageErreur(msg("[glob01]Erreur dans %1 avec le message: \n\r%2").arg(lieu, message));
}

QDialogButtonBox* BoutonsValiderAnnuler(QDialog& dialogue, const std::function<bool()>& valide)
{
    // The dialog owns the button box; the caller only has to place it in a layout.
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialogue);
    boutons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Valider"));
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    // The check is copied because the handler outlives this call, while the dialog is held by
    // reference and is also the context that ends the connection. An empty function would throw on
    // the click.
    QObject::connect(boutons, &QDialogButtonBox::accepted, &dialogue, [&dialogue, valide] {
        if (valide()) {
            dialogue.accept();
        }
    });
    QObject::connect(boutons, &QDialogButtonBox::rejected, &dialogue, &QDialog::reject);
    return boutons;
}

}  // namespace velt
