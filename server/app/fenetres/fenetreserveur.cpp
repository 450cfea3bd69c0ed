/*
 * Runs the server's main window and its notification-area icon, and opens the console, options and
 * results windows from buttons, menu entries or shortcuts. Those three windows are created at
 * first use, parented to this one and held by QPointer, so later openings reuse them. The
 * constructor also hands callbacks to the server's periodic passes, and the destructor takes back
 * the ones that capture this window. A one-second timer polls the supervision until the icon can
 * turn green. Leaving goes through closeEvent, which stops the server before it ends the event
 * loop.
 */
#include "fenetreserveur.h"

#include "fenetresauverestaure.h"
#include "sauverestaure.h"
#include "ui/boitesmessages.h"

#include "core/paths.h"
#include "fenetredebug.h"
#include "fenetreoptions.h"
#include "serveursuivi.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>

namespace velt::serveur {

namespace {

QIcon iconeServeur(bool liaison)
{
    QPixmap image(32, 32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(liaison ? QColor(0, 150, 60) : QColor(190, 30, 30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 30, 30);
    p.setPen(Qt::white);
    QFont police = p.font();
    police.setBold(true);
    // The three letters of "NON" need the smaller size to fit in the 30-pixel disc; the single "V"
    // can take 18.
    police.setPixelSize(liaison ? 18 : 10);
    p.setFont(police);
    p.drawText(image.rect(), Qt::AlignCenter, liaison ? QStringLiteral("V") : QStringLiteral("NON"));
    return QIcon(image);
}

// A picture panel whose double click opens the about box.
class Panneau : public QLabel {
public:
    explicit Panneau(QWidget* parent) : QLabel(parent)
    {
        setPixmap(iconeServeur(true).pixmap(32, 32));
        setAlignment(Qt::AlignCenter);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        QMessageBox::about(this, QStringLiteral("A propos"),
                           QStringLiteral("VELT serveur\nSuivi de production : liaison automates et terminaux."));
    }
};

}  // namespace

// The row of buttons between the two panels.
void TFormPrincipaleServeur::construitBoutons()
{
    auto* centre = new QWidget(this);
    auto* rangee = new QHBoxLayout(centre);
    rangee->addWidget(new Panneau(centre));
    // The action is a generic parameter so that member function pointers pass straight to connect;
    // the button is returned for callers that add to it, as Iconiser does with its shortcut.
    const auto bouton = [&](const QString& texte, const QString& bulle, auto action) {
        auto* b = new QPushButton(texte, centre);
        b->setToolTip(bulle);
        b->setMinimumSize(90, 48);
        connect(b, &QPushButton::clicked, this, action);
        rangee->addWidget(b);
        return b;
    };
    bouton(QStringLiteral("Debug"), QStringLiteral("Ecran de débugage"), &TFormPrincipaleServeur::ouvreConsole);
    bouton(QStringLiteral("Options"), QStringLiteral("Options de la supervision"),
           &TFormPrincipaleServeur::ouvreOptions);
    auto* iconiser =
        bouton(QStringLiteral("Iconiser"), QStringLiteral("Iconiser le serveur"), &TFormPrincipaleServeur::iconise);
    iconiser->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    bouton(QStringLiteral("Quitter"), QStringLiteral("Quitter la supervision"), &TFormPrincipaleServeur::quitte);
    rangee->addWidget(new Panneau(centre));
    setCentralWidget(centre);
    move(0, 0);
}

// The notification-area icon and its menu.
void TFormPrincipaleServeur::construitIcone()
{
    m_menu = new QMenu(this);
    QAction* ouvrir = m_menu->addAction(QStringLiteral("&Ouvrir"), this, &TFormPrincipaleServeur::montre);
    m_menu->setDefaultAction(ouvrir);
    m_menu->addAction(QStringLiteral("&Options"), this, &TFormPrincipaleServeur::ouvreOptions);
    m_menu->addAction(QStringLiteral("&Debug"), this, &TFormPrincipaleServeur::ouvreConsole);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("&Quitter"), this, &TFormPrincipaleServeur::quitte);
    // Red at first: actualiseIcone replaces it once the supervision runs.
    m_icone = new QSystemTrayIcon(iconeServeur(false), this);
    m_icone->setToolTip(QStringLiteral("VELT-Serveur"));
    m_icone->setContextMenu(m_menu);
    connect(m_icone, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason raison) {
        if (raison == QSystemTrayIcon::DoubleClick || raison == QSystemTrayIcon::Trigger) {
            montre();
        }
    });
    // The icon object exists even without a notification area, so the other methods can set its
    // image; only showing it depends on the desktop.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icone->show();
    }
    setWindowIcon(iconeServeur(false));
}

TFormPrincipaleServeur::TFormPrincipaleServeur(TParametres& parametres, ServeurSuivi& serveur, QWidget* parent)
    : TFormPrincipale(parametres, QStringLiteral("VELT serveur"), parent), m_serveur(serveur)
{
    setConfirmerFermeture(false);
    PassesPeriodiques& passes = m_serveur.passes();
    // Reads m_resultats itself, because resultats() would create the window just to ask whether it
    // is visible.
    passes.resultatsVisibles = [this] { return m_resultats != nullptr && m_resultats->isVisible(); };
    passes.fermeResultats = [this] {
        if (m_resultats != nullptr) {
            m_resultats->close();
        }
    };
    passes.bip = [] { QApplication::beep(); };
    // A maintenance run shows its progress on the server's screen.
    connect(&m_serveur, &ServeurSuivi::sauvegardeLancee, this, [this](TFormSauveRestaure* run) {
        if (affichageInteractif() || isVisible()) {
            (new FenetreSauveRestaure(*run, this))->show();
        }
    });
    construitBoutons();

    // Ctrl+D, Ctrl+P and Ctrl+O work from every window of the server.
    const auto raccourci = [this](const char* touches, void (TFormPrincipaleServeur::*action)()) {
        auto* r = new QShortcut(QKeySequence(QString::fromLatin1(touches)), this);
        r->setContext(Qt::ApplicationShortcut);
        connect(r, &QShortcut::activated, this, action);
    };
    raccourci("Ctrl+D", &TFormPrincipaleServeur::ouvreConsole);
    raccourci("Ctrl+P", &TFormPrincipaleServeur::montre);
    raccourci("Ctrl+O", &TFormPrincipaleServeur::ouvreOptions);

    construitIcone();
    // The icon follows the link: checked as the status changes rather than on every event.
    auto* minuterie = new QTimer(this);
    connect(minuterie, &QTimer::timeout, this, &TFormPrincipaleServeur::actualiseIcone);
    minuterie->start(1000);
}

TFormPrincipaleServeur::~TFormPrincipaleServeur()
{
    // The main program makes the server a child of this window, so it is still alive here and is
    // destroyed later, by the QObject base. Callbacks left in place would by then refer to members
    // already gone. The bip callback captures nothing and can stay.
    PassesPeriodiques& passes = m_serveur.passes();
    passes.resultatsVisibles = nullptr;
    passes.fermeResultats = nullptr;
    if (m_icone != nullptr) {
        m_icone->hide();
    }
}

// A one-way switch: after the first time the supervision is found running, m_iconeLiaison makes
// further calls do nothing, and the icon does not go back to red.
void TFormPrincipaleServeur::actualiseIcone()
{
    if (!m_iconeLiaison && m_serveur.supervision().enCours()) {
        m_iconeLiaison = true;
        m_icone->setIcon(iconeServeur(true));
        setWindowIcon(iconeServeur(true));
    }
}

// The QPointer becomes null if the window is deleted, in which case the next call builds and
// connects a new one; the signal is therefore connected once per window.
TFormDebug* TFormPrincipaleServeur::console()
{
    if (m_console == nullptr) {
        m_console = new TFormDebug(m_serveur, this);
        connect(m_console, &TFormDebug::resultatDemande, this, &TFormPrincipaleServeur::ouvreResultats);
    }
    return m_console;
}

TFormOption* TFormPrincipaleServeur::options()
{
    if (m_options == nullptr) {
        m_options = new TFormOption(m_serveur, this);
    }
    return m_options;
}

TFormResultScenario* TFormPrincipaleServeur::resultats()
{
    if (m_resultats == nullptr) {
        m_resultats = new TFormResultScenario(m_serveur.dossierScripts(), this);
    }
    return m_resultats;
}

void TFormPrincipaleServeur::ouvreConsole()
{
    TFormDebug* c = console();
    // Clears the minimised bit alone, so a maximised console comes back maximised.
    c->setWindowState(c->windowState() & ~Qt::WindowMinimized);
    c->show();
    c->raise();
    c->activateWindow();
}

void TFormPrincipaleServeur::ouvreOptions()
{
    TFormOption* o = options();
    // The same dialog serves each opening, so its fields are filled again before it is shown.
    o->remplit();
    o->show();
    o->raise();
}

// Restarting the age at 0 matters when the window is already open: asking for it again gives it a
// full delay before passeMinute closes it.
void TFormPrincipaleServeur::ouvreResultats()
{
    resultats()->show();
    resultats()->raise();
    // Closed on its own after a few minutes (the minute pass counts them).
    m_serveur.passes().AgeResultats = 0;
}

// Hiding is possible only where the tray icon offers a way back; elsewhere the window stays
// reachable as a minimised one.
void TFormPrincipaleServeur::iconise()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

void TFormPrincipaleServeur::montre()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Goes through close() rather than ending the program here, so that closeEvent can still refuse
// and the server is stopped in one place.
void TFormPrincipaleServeur::quitte()
{
    m_quitte = true;
    close();
}

void TFormPrincipaleServeur::changeEvent(QEvent* event)
{
    TFormPrincipale::changeEvent(event);
    // Without a notification area the window stays minimised, since hiding it would leave no icon
    // to reopen it from.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && QSystemTrayIcon::isSystemTrayAvailable()) {
        // Minimised, the program lives in the notification area only.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void TFormPrincipaleServeur::closeEvent(QCloseEvent* event)
{
    TFormPrincipale::closeEvent(event);
    // The base class may refuse the close, and then the server must keep running.
    if (event->isAccepted()) {
        m_serveur.arrete();
        if (m_icone != nullptr) {
            m_icone->hide();
        }
        // Asked for explicitly because the main program turns off quitting on the last closed
        // window. Its aboutToQuit handler calls arrete() again, so that method has to accept a
        // second call.
        QCoreApplication::quit();
    }
}

}  // namespace velt::serveur
