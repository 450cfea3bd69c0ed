/*
 * Provides the common main window: its menus, its status bar, and a position kept from one run to
 * the next. The geometry is read on the first show and written on an accepted close, through a
 * settings reference that must outlive the window.
 */
#include "fenetreprincipale.h"

#include "positions.h"
#include "quitter.h"
#include "settings/parametres.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QStatusBar>

namespace velt {

TFormPrincipale::TFormPrincipale(TParametres& parametres, const QString& titre, QWidget* parent)
    : QMainWindow(parent), m_parametres(parametres)
{
    setObjectName(QStringLiteral("FormPrincipale"));
    setWindowTitle(titre);
    resize(1024, 700);
    QMenu* fichier = menuBar()->addMenu(QStringLiteral("&Fichier"));
    fichier->addAction(QStringLiteral("&Quitter"), this, &QWidget::close);
    QMenu* aide = menuBar()->addMenu(QStringLiteral("&Aide"));
    aide->addAction(QStringLiteral("&A propos..."), this, [this] { AfficheAPropos(this); });
    statusBar();
}

void TFormPrincipale::showEvent(QShowEvent* event)
{
    // A window receives this event again each time it is shown; reading the position only once
    // keeps the user's later moves.
    if (!m_positionLue) {
        m_positionLue = true;
        RestaurePositionFenetre(m_parametres, *this, true);
        if (LitEtatFenetre(m_parametres, *this) == 2) {
            setWindowState(windowState() | Qt::WindowMaximized);
        }
    }
    QMainWindow::showEvent(event);
}

void TFormPrincipale::closeEvent(QCloseEvent* event)
{
    // A refusal ignores the event, so the window stays open and nothing is saved.
    if (m_confirmer && !ConfirmeQuitter(this)) {
        event->ignore();
        return;
    }
    // A window that was never shown has not read its position, and saving it would replace the
    // stored one with the default size.
    if (isVisible()) {
        SauvePositionFenetre(m_parametres, *this, true);
        SauveEtatFenetre(m_parametres, *this);
    }
    event->accept();
}

void TFormPrincipale::parametreRecu(const QString& texte)
{
    // Without a timeout, the text stays until another message replaces it.
    statusBar()->showMessage(texte);
    qInfo("Paramètre reçu : %s", qUtf8Printable(texte));
}

}  // namespace velt
