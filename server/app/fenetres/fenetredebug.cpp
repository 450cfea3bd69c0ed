/*
 * Builds the server's diagnostic window and keeps it in step with the server. The constructor lays
 * out three bands of widgets and sizes the window, then relieConsole joins widgets, console
 * callbacks, timers and server signals, so it has to run once the widgets exist. The selected
 * controller is held by the console, not by the window: the tabs write it through choisitAutomate,
 * and the panel, the init and maj buttons and the counter signal read it back. Tab positions
 * become internal numbers through two lists filled by construitOnglets and choisitAtelier. Showing
 * the window refreshes the backup page and the tabs.
 */
#include "fenetredebug.h"

#include "echeances.h"
#include "memocouleur.h"
#include "serveursuivi.h"
#include "settings/parametres.h"
#include "supervisionktr.h"
#include "textesjournal.h"
#include "ui/boitesmessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velt::serveur {

namespace {

QPushButton* nouveauBouton(QWidget* parent, const QString& texte, const QString& bulle = {})
{
    auto* b = new QPushButton(texte, parent);
    b->setToolTip(bulle);
    return b;
}

}  // namespace

// Builds the panel's lines from the supervision's current state, keeping nothing between calls.
// The number counts from 0; one outside 0 to NbAutomate() - 1 is accepted and leaves out the
// controller's own lines, so the link state, the queues and the totals still show when no
// controller is selected.
QStringList TexteAutomate(ServeurSuivi& serveur, int numeroInterne)
{
    QStringList lignes;
    auto& s = serveur.supervision();
    if (numeroInterne >= 0 && numeroInterne < s.NbAutomate()) {
        const scenarios::TDBAutomate* a = s.automateDb(numeroInterne);
        lignes << QStringLiteral("Adresse : ") +
                      (a->AutomateReel() ? [&] {
                          // The lambda is called on the spot, and only for a real controller, so a
                          // fictitious one never has its address read. The highest byte comes
                          // first: 0x01020304 gives 1, 2, 3 and 4.
                          const quint32 ip = a->adresseIp().toIPv4Address();
                          return QStringLiteral("%1.%2.%3.%4").arg(ip >> 24).arg((ip >> 16) & 0xFF).arg((ip >> 8) & 0xFF).arg(ip & 0xFF);
                      }()
                                         : QStringLiteral("fictif"));
        lignes << QStringLiteral("Time out : %1").arg(a->NbTimeOut());
        lignes << QStringLiteral("Erreurs scénario : %1").arg(a->NbErreurScenario);
        lignes << QStringLiteral("Dernier coucou : ") + (a->DernierCoucou.isValid()
                                                             ? a->DernierCoucou.toString(QStringLiteral("hh:mm:ss"))
                                                             : QStringLiteral("aucun"));
        // A time-out date of 0 means that none has happened, so it is tested before the conversion
        // to a date.
        lignes << QStringLiteral("Dernier time out : ") + (a->DernierTimeOut() == 0
                                                               ? QStringLiteral("jamais")
                                                               : TexteDateHeure(depuisDateTime(a->DernierTimeOut())));
        lignes << QStringLiteral("Envoi=%1 (réém=%2), Recep=%3 (scénario=%4)")
                      .arg(a->NbEnvoi())
                      .arg(a->NbReemission())
                      .arg(a->NbReception())
                      .arg(a->NbScenario);
        // The register count exists only in the KTR class. The cast gives null for another kind of
        // controller, and that test must stay ahead of the use of ktr.
        const auto* ktr = dynamic_cast<const scenarios::TDBAutomateKTR*>(a);
        if (ktr != nullptr && a->AtelierAutomate == 1) {
            lignes << QStringLiteral("Reg100=%1").arg(ktr->NbRegistre100);
        }
        lignes << (s.enCours() ? QStringLiteral("connecté") : QStringLiteral("non connecté"));
        lignes << QStringLiteral("Serveur : ") + s.LocalAddr();
        if (!a->standard()) {
            // The five sizes go into a single arg call, which replaces the markers in one pass; a
            // text already inserted is not searched for markers again.
            lignes << QStringLiteral("     Mémoire prg=%1(%2), max=%3, physique dispo=%4/%5")
                          .arg(TexteKo(a->MemoirePrg), TexteKo(a->MemoirePrgApres), TexteKo(a->MaxMemoirePrgApres),
                               TexteKo(a->MemoirePhysDispo), TexteKo(a->MemoirePhysTotal));
        }
    } else {
        lignes << (s.enCours() ? QStringLiteral("connecté") : QStringLiteral("non connecté"));
        lignes << QStringLiteral("Serveur : ") + s.LocalAddr();
    }
    lignes << QStringLiteral("Envoi en attente=%1 mot(s) et %2 chaine(s) ; maxi en attente=%3")
                  .arg(s.nbAutomatesAvecCommandes())
                  .arg(s.nbTextesEnFile())
                  .arg(s.NbTrameMaxiMemo());
    // The totals are summed again on each call over all controllers, whichever one is selected.
    // With 10, 0 and 5 sends on three controllers the line shows 15.
    int envois = 0;
    int reemissions = 0;
    int timeOuts = 0;
    for (int i = 0; i < s.NbAutomate(); ++i) {
        envois += s.automate(i)->NbEnvoi();
        reemissions += s.automate(i)->NbReemission();
        timeOuts += s.automate(i)->NbTimeOut();
    }
    // The arg calls bind tighter than the plus sign, so the blocking suffix is appended to the
    // finished text and takes no part in the marker replacement.
    lignes << QStringLiteral("Supervision=%1, total envoi=%2, réémission=%3, time out=%4")
                      .arg(s.NumSupervision)
                      .arg(envois)
                      .arg(reemissions)
                      .arg(timeOuts) +
                  (s.BlocageTraitement() ? QStringLiteral(", blocage") : QString());
    return lignes;
}

// The three construit calls create the widgets that relieConsole connects and fills, so it comes
// last. The middle band takes the stretch factor of 1 and so receives the spare height when the
// window grows.
TFormDebug::TFormDebug(ServeurSuivi& serveur, QWidget* parent) : QWidget(parent, Qt::Window), m_serveur(serveur)
{
    setWindowTitle(QStringLiteral("Debug"));
    auto* principal = new QVBoxLayout(this);
    principal->addLayout(construitHaut());
    principal->addLayout(construitMilieu(), 1);
    principal->addLayout(construitBas());
    dimensionne();
    relieConsole();
}

// Start time, message filter, direct display, state and activity.
QLayout* TFormDebug::construitHaut()
{
    auto* haut = new QHBoxLayout;
    haut->addWidget(new QLabel(QStringLiteral("Démarrage : ") + TexteDateHeure(m_serveur.demarrage()), this));
    haut->addWidget(new QLabel(QStringLiteral("Affichage des messages"), this));
    m_filtre = new QComboBox(this);
    m_filtre->addItems({QStringLiteral("Tous les messages"), QStringLiteral("Terminal sélectionné"),
                        QStringLiteral("Messages autres")});
    // The position in the list is used directly as the filter's value, here and in relieConsole,
    // so the three entries must keep the order of the console's Filtre values. Nothing is
    // connected yet, so this first setting does not go back to the console.
    m_filtre->setCurrentIndex(m_serveur.console().filtre());
    haut->addWidget(m_filtre);
    m_direct = new QCheckBox(QStringLiteral("Affichage direct des messages"), this);
    // The stored parameter gives the starting state, false by default, and is copied to the
    // console at once. A later click changes the console's flag alone; this window does not write
    // the parameter.
    m_direct->setChecked(m_serveur.parametres().LitBooleen({}, QStringLiteral("AffichageMsgDirect"), false));
    m_serveur.console().AffichageDirect = m_direct->isChecked();
    haut->addWidget(m_direct);
    m_etat = new QLabel(this);
    haut->addWidget(m_etat, 1);
    m_activite = new QProgressBar(this);
    // The activity signal feeds this bar directly. QProgressBar ignores a value outside its range,
    // so a step above 7 would leave the bar where it was.
    m_activite->setRange(0, 7);
    m_activite->setTextVisible(false);
    m_activite->setMaximumWidth(80);
    haut->addWidget(m_activite);

    return haut;
}

// The messages, terminals and backup pages; the controllers by workshop and their buttons.
QLayout* TFormDebug::construitMilieu()
{
    auto* milieu = new QHBoxLayout;
    m_pages = new QTabWidget(this);
    m_vue = new TMemoCouleur(this);
    m_pages->addTab(m_vue, QStringLiteral("Messages"));
    m_terminaux = new QListWidget(this);
    // The list has the focus when a line is selected and gets the key presses first. The filter
    // lets this window see the Delete key before the list does.
    m_terminaux->installEventFilter(this);
    m_pages->addTab(m_terminaux, QStringLiteral("Interfaces"));
    m_pages->addTab(construitSauvegarde(), QStringLiteral("Sauve/rest."));
    milieu->addWidget(m_pages, 3);

    auto* droite = new QVBoxLayout;
    m_ateliers = new QTabBar(this);
    m_automates = new QTabBar(this);
    droite->addWidget(m_ateliers);
    droite->addWidget(m_automates);
    m_panneau = new QLabel(this);
    m_panneau->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_panneau->setTextInteractionFlags(Qt::TextSelectableByMouse);
    droite->addWidget(m_panneau, 1);
    auto* boutonsAutomate = new QHBoxLayout;
    auto* init = nouveauBouton(this, QStringLiteral("init"));
    // This label and the maj button are shown or hidden by rafraichitPanneau, according to the
    // selected controller.
    m_kep = new QLabel(QStringLiteral("KEP"), this);
    m_maj = nouveauBouton(this, QStringLiteral("maj"));
    boutonsAutomate->addWidget(init);
    boutonsAutomate->addWidget(m_kep);
    boutonsAutomate->addWidget(m_maj);
    droite->addLayout(boutonsAutomate);
    milieu->addLayout(droite, 2);

    connect(init, &QPushButton::clicked, this,
            [this] { m_serveur.initAutomate(m_serveur.console().automateSelectionne()); });
    connect(m_maj, &QPushButton::clicked, this,
            [this] { m_serveur.majAutomate(m_serveur.console().automateSelectionne()); });
    return milieu;
}

// What the journal shows, and the console's actions.
QLayout* TFormDebug::construitBas()
{
    auto* bas = new QGridLayout;
    auto* timeOut = new QCheckBox(QStringLiteral("Afficher 'Time Out'"), this);
    // The three journal flags belong to the server, and the boxes start from them. Since the
    // connections come further down, setting the boxes here writes nothing back.
    timeOut->setChecked(m_serveur.JournalTimeOut);
    auto* donnees = new QCheckBox(QStringLiteral("Afficher les données recues"), this);
    donnees->setChecked(m_serveur.JournalDonnees);
    auto* chaines = new QCheckBox(QStringLiteral("Afficher les chaines"), this);
    chaines->setChecked(m_serveur.JournalChaines);
    bas->addWidget(timeOut, 0, 0);
    bas->addWidget(donnees, 0, 1);
    bas->addWidget(chaines, 0, 2);
    auto* connexion =
        nouveauBouton(this, QStringLiteral("Connexion"), QStringLiteral("Démarrer la liaison avec les automates"));
    auto* blocage = nouveauBouton(this, QStringLiteral("Blocage"));
    auto* test = nouveauBouton(this, QStringLiteral("Test interfaces"));
    auto* index = nouveauBouton(this, QStringLiteral("Force index"));
    auto* resultat = nouveauBouton(this, QStringLiteral("Résultat"), QStringLiteral("Résultat des scénarios"));
    auto* fermer = nouveauBouton(this, QStringLiteral("Fermer"));
    auto* ouverture =
        nouveauBouton(this, QStringLiteral("Ouverture"),
                      QStringLiteral("Descendre l'information Ouverture machine dans les automates (si besoin)"));
    auto* etiquette = nouveauBouton(this, QStringLiteral("Etiquette"),
                                    QStringLiteral("Réinitialiser le format des étiquettes matière"));
    bas->addWidget(connexion, 1, 0);
    bas->addWidget(blocage, 1, 1);
    bas->addWidget(test, 1, 2);
    bas->addWidget(index, 1, 3);
    bas->addWidget(resultat, 1, 4);
    bas->addWidget(fermer, 1, 5);
    bas->addWidget(ouverture, 0, 3);
    bas->addWidget(etiquette, 0, 4);
    connect(ouverture, &QPushButton::clicked, this, [this] { m_serveur.passes().envoieOuvertures(); });
    connect(etiquette, &QPushButton::clicked, this, [this] { m_serveur.reinitialiseEtiquettes(); });

    connect(timeOut, &QCheckBox::toggled, this, [this](bool v) { m_serveur.JournalTimeOut = v; });
    connect(donnees, &QCheckBox::toggled, this, [this](bool v) { m_serveur.JournalDonnees = v; });
    connect(chaines, &QCheckBox::toggled, this, [this](bool v) { m_serveur.JournalChaines = v; });
    connect(connexion, &QPushButton::clicked, this, [this] { m_serveur.demarreLiaison(); });
    connect(blocage, &QPushButton::clicked, this, [this] { m_serveur.basculeBlocage(); });
    connect(test, &QPushButton::clicked, this, [this] { m_serveur.testeInterfaces(); });
    connect(index, &QPushButton::clicked, this, [this] { m_serveur.forceIndex(); });
    // A signal joined to a signal: the window passes the request on and leaves the display of the
    // results to whoever listens.
    connect(resultat, &QPushButton::clicked, this, &TFormDebug::resultatDemande);
    // Closing a widget only hides it unless WA_DeleteOnClose is set, so the connections and timers
    // go on. This is why showEvent refreshes what may have changed in the meantime.
    connect(fermer, &QPushButton::clicked, this, &QWidget::close);
    return bas;
}

void TFormDebug::dimensionne()
{
    // Size: the screen less a margin, at least 790 x 560, centred.
    if (const QScreen* ecran = QApplication::primaryScreen()) {
        const QRect g = ecran->availableGeometry();
        // An available width of 1920 gives 1910, and a width of 800 or less is taken whole. The
        // minimum matters between: 640 becomes 790 here and is brought back to 640 by the resize
        // below.
        const int l = std::max(790, g.width() <= 800 ? g.width() : g.width() - 10);
        const int h = std::max(560, g.height() <= 600 ? g.height() : g.height() - 50);
        // The screen has the last word over the minimum size, so the window never asks for more
        // than the available area.
        resize(std::min(l, g.width()), std::min(h, g.height()));
        // Must follow the resize, since rect() gives the new size. With an available area of 1920
        // x 1040 at the origin, the window is 1910 x 990 and its corner goes to (5, 25).
        move(g.center() - rect().center());
    }
}

// The console's view, its timers and the server's signals.
void TFormDebug::relieConsole()
{
    auto& console = m_serveur.console();
    // The console calls back into this window through plain functions that hold its pointer.
    // Unlike Qt connections they are not cut when the window dies, so the destructor has to clear
    // them.
    console.vueChangee = [this] { m_vue->remplit(m_serveur.console().vue()); };
    console.bip = [] { QApplication::beep(); };
    m_minuterie.setSingleShot(true);
    m_minuterie.setInterval(1000);
    console.demarreMinuterie = [this] {
        // A request made while the timer runs is ignored instead of starting the second again, so
        // steady messages cannot put off the display. Requests at 0 and 900 ms lead to one call at
        // 1000 ms, not at 1900.
        if (!m_minuterie.isActive()) {
            m_minuterie.start();
        }
    };
    connect(&m_minuterie, &QTimer::timeout, this, [this] { m_serveur.console().minuterie(); });
    connect(m_filtre, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The console decides which filter is really in force. If it keeps another one than asked,
        // the list is set back to it, with its signals blocked so that this handler does not run
        // again.
        m_serveur.console().setFiltre(static_cast<services::ConsoleDebug::Filtre>(i));
        if (m_filtre->currentIndex() != m_serveur.console().filtre()) {
            const QSignalBlocker bloque(m_filtre);
            m_filtre->setCurrentIndex(m_serveur.console().filtre());
        }
    });
    connect(m_direct, &QCheckBox::toggled, this, [this](bool direct) { m_serveur.console().AffichageDirect = direct; });
    connect(m_ateliers, &QTabBar::currentChanged, this, &TFormDebug::choisitAtelier);
    connect(m_automates, &QTabBar::currentChanged, this, &TFormDebug::choisitAutomate);
    connect(&m_serveur, &ServeurSuivi::terminauxChanges, this, &TFormDebug::rafraichitTerminaux);
    connect(&m_serveur, &ServeurSuivi::activite, m_activite, &QProgressBar::setValue);
    connect(&m_serveur, &ServeurSuivi::compteursAutomate, this, [this](int n) {
        // Counters of other controllers are ignored here, as they would rebuild the panel without
        // changing the controller's own lines; the totals catch up at the next second.
        if (n == m_serveur.console().automateSelectionne()) {
            rafraichitPanneau();
        }
    });
    m_panneauMinuterie.setInterval(1000);
    connect(&m_panneauMinuterie, &QTimer::timeout, this, [this] {
        m_etat->setText(m_serveur.console().etat());
        // The state label is updated even while the window is hidden, but the panel, which goes
        // through all the controllers, is rebuilt only when it can be seen.
        if (isVisible()) {
            rafraichitPanneau();
        }
    });
    m_panneauMinuterie.start();
    // The callbacks and signals tell of changes only, so the present contents are loaded once
    // here.
    m_vue->remplit(console.vue());
    rafraichitTerminaux();
    rafraichitPanneau();
}

// Detaches the callbacks that hold this window's pointer; the console would otherwise call into a
// destroyed object. The bip callback captures nothing and can stay. The server is used here, so it
// must outlive the window.
TFormDebug::~TFormDebug()
{
    auto& console = m_serveur.console();
    console.vueChangee = nullptr;
    console.demarreMinuterie = nullptr;
    m_serveur.fichiers().ecritLigneDatee(QStringLiteral("Destroy FormDebug"));
}

// Builds the backup page and returns it to construitMilieu, which puts it in the tabs. The boxes
// and the due dates must exist before activeCasesSauvegarde fills them.
QWidget* TFormDebug::construitSauvegarde()
{
    auto* page = new QWidget(this);
    auto* grille = new QGridLayout(page);
    m_sauvegarde = new QCheckBox(QStringLiteral("Sauvegarde/restauration"), page);
    m_archivage = new QCheckBox(QStringLiteral("Archivage"), page);
    auto* forceSauvegarde = nouveauBouton(page, QStringLiteral("Forcer Sauvegarde/restauration"));
    auto* forceArchivage = nouveauBouton(page, QStringLiteral("Forcer Archivage"));
    m_echeances = new QLabel(page);
    grille->addWidget(m_sauvegarde, 0, 0);
    grille->addWidget(forceSauvegarde, 0, 1);
    grille->addWidget(m_archivage, 1, 0);
    grille->addWidget(forceArchivage, 1, 1);
    grille->addWidget(m_echeances, 2, 0, 1, 3);
    grille->addWidget(new QLabel(QStringLiteral("Script (bat) après sauvegarde"), page), 3, 0);
    m_script = new QLineEdit(page);
    m_script->setToolTip(QStringLiteral("Fichier à executer après la restauration."));
    m_script->setText(m_serveur.scriptApresSauvegarde());
    m_scriptValide = nouveauBouton(page, QStringLiteral("Valider"));
    m_scriptAnnule = nouveauBouton(page, QStringLiteral("Annuler"));
    // Both buttons stay grey until the user types. Text set by the program does not emit
    // textEdited, so loading the script leaves them off.
    m_scriptValide->setEnabled(false);
    m_scriptAnnule->setEnabled(false);
    grille->addWidget(m_script, 3, 1);
    grille->addWidget(m_scriptValide, 3, 2);
    grille->addWidget(m_scriptAnnule, 3, 3);
    grille->setRowStretch(4, 1);
    activeCasesSauvegarde();

    // Clicks only: the boxes also take the server's values without running their actions.
    connect(m_sauvegarde, &QCheckBox::clicked, this, [this](bool v) {
        // The value goes to the server and is then read back, together with the due dates. If the
        // server holds another value than the one clicked, the box returns to it.
        m_serveur.setSauveRestaure(v);
        activeCasesSauvegarde();
    });
    connect(m_archivage, &QCheckBox::clicked, this, [this](bool v) {
        m_serveur.setArchivage(v);
        activeCasesSauvegarde();
    });
    connect(forceSauvegarde, &QPushButton::clicked, this, [this] {
        m_serveur.forceSauvegarde();
        activeCasesSauvegarde();
    });
    connect(forceArchivage, &QPushButton::clicked, this, [this] {
        m_serveur.forceArchivage();
        activeCasesSauvegarde();
    });
    relieScript();
    return page;
}

// The script run after a backup: typed, then kept or given up.
void TFormDebug::relieScript()
{
    connect(m_script, &QLineEdit::textEdited, this, [this] {
        m_scriptValide->setEnabled(true);
        m_scriptAnnule->setEnabled(true);
    });
    connect(m_scriptValide, &QPushButton::clicked, this, [this] {
        m_serveur.setScriptApresSauvegarde(m_script->text());
        m_scriptValide->setEnabled(false);
        m_scriptAnnule->setEnabled(false);
    });
    connect(m_scriptAnnule, &QPushButton::clicked, this, [this] {
        // Giving up reads the stored parameter again, as the window keeps no copy of the text
        // before the edit. This setText does not emit textEdited, so the buttons can be disabled
        // right after.
        m_script->setText(m_serveur.parametres().LitChaine({}, QStringLiteral("ScriptBat"), QString()));
        m_scriptValide->setEnabled(false);
        m_scriptAnnule->setEnabled(false);
    });
}

// Copies the server's backup state into the page, never the other way. It runs at construction,
// after each action of the page and at each showing, so the boxes follow changes made elsewhere.
void TFormDebug::activeCasesSauvegarde()
{
    m_sauvegarde->setChecked(m_serveur.sauveRestaure());
    m_archivage->setChecked(m_serveur.archivage());
    m_echeances->setText(
        QStringLiteral("Prochaine sauvegarde/restauration : %1\nProchain archivage : %2")
            .arg(TexteDateHeure(m_serveur.prochaineSauvegarde()), TexteDateHeure(m_serveur.prochainArchivage())));
}

// Finds a button by its exact label, at any depth, including those of the backup page. Gives null
// when no label matches, so the caller must test it, and changing a label breaks searches for the
// old one.
QPushButton* TFormDebug::bouton(const QString& texte) const
{
    for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b->text() == texte) {
            return b;
        }
    }
    return nullptr;
}

void TFormDebug::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    activeCasesSauvegarde();
    construitOnglets();
}

// Collects the workshop codes without duplicates, in the order the controllers first present them:
// workshops 2, 1, 2 give the tabs 2 then 1. The position of a tab is then the index of its code in
// m_codesAteliers.
void TFormDebug::construitOnglets()
{
    auto& s = m_serveur.supervision();
    QList<int> codes;
    for (int i = 0; i < s.NbAutomate(); ++i) {
        if (!codes.contains(s.automateDb(i)->AtelierAutomate)) {
            codes << s.automateDb(i)->AtelierAutomate;
        }
    }
    // With the same codes the tabs are left alone, so showing the window again keeps the user's
    // selection.
    if (codes == m_codesAteliers && m_ateliers->count() == codes.size()) {
        return;
    }
    m_codesAteliers = codes;
    // Removing and adding tabs changes the current one and would call choisitAtelier halfway
    // through the rebuild. The signals are blocked, and the choice is made once, explicitly, at
    // the end.
    const QSignalBlocker bloque(m_ateliers);
    while (m_ateliers->count() > 0) {
        m_ateliers->removeTab(0);
    }
    for (int code : codes) {
        m_ateliers->addTab(QStringLiteral("Atelier %1").arg(code));
    }
    // With no workshop left, -1 makes choisitAtelier empty the controller tabs and stop there.
    choisitAtelier(codes.isEmpty() ? -1 : 0);
}

// Fills the second row of tabs with the controllers of one workshop, then selects the first. An
// index outside the list leaves the row empty and the console's selection as it was.
void TFormDebug::choisitAtelier(int index)
{
    auto& s = m_serveur.supervision();
    m_automatesAtelier.clear();
    const QSignalBlocker bloque(m_automates);
    while (m_automates->count() > 0) {
        m_automates->removeTab(0);
    }
    if (index < 0 || index >= m_codesAteliers.size()) {
        return;
    }
    for (int i = 0; i < s.NbAutomate(); ++i) {
        if (s.automateDb(i)->AtelierAutomate == m_codesAteliers[index]) {
            // The list and the tabs grow together, so a tab's position leads to the internal
            // number, while its label counts from 1. If controllers 0 and 2 belong to the
            // workshop, the tabs read 1 and 3, and the second one selects 2.
            m_automatesAtelier << i;
            m_automates->addTab(QString::number(i + 1));
        }
    }
    // The workshop's first controller is selected at once.
    m_automates->setCurrentIndex(0);
    // The signals of this row are still blocked, so the selection has to be passed on by a direct
    // call.
    choisitAutomate(0);
}

// Turns a tab position into an internal number and hands it to the console. The range test also
// stops the -1 that stands for a row without tabs.
void TFormDebug::choisitAutomate(int index)
{
    if (index < 0 || index >= m_automatesAtelier.size()) {
        return;
    }
    m_serveur.console().selectionne(m_automatesAtelier[index]);
    rafraichitPanneau();
}

void TFormDebug::rafraichitPanneau()
{
    const int n = m_serveur.console().automateSelectionne();
    m_panneau->setText(TexteAutomate(m_serveur, n).join(u'\n'));
    auto& s = m_serveur.supervision();
    // The range is tested before the controller is reached, because the console's selection may
    // match no controller. The label and the button appear only for a controller that is not
    // standard.
    const bool nouveau = n >= 0 && n < s.NbAutomate() && !s.automate(n)->standard();
    m_kep->setVisible(nouveau);
    m_maj->setVisible(nouveau);
}

// The whole list is replaced, so the current line is lost each time the terminals change.
void TFormDebug::rafraichitTerminaux()
{
    m_terminaux->clear();
    m_terminaux->addItems(m_serveur.terminaux());
}

bool TFormDebug::eventFilter(QObject* objet, QEvent* event)
{
    // The event type is tested before the cast, since the filter receives every kind of event sent
    // to the list. Without a current line, Delete goes on to the list as usual.
    if (objet == m_terminaux && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && m_terminaux->currentItem() != nullptr) {
        // The address is the first word of the line, up to the first space. It is copied before
        // the question, so it stays valid if the list is refilled while the question is open.
        const QString adresse = m_terminaux->currentItem()->text().section(u' ', 0, 0);
        if (Confirmation(QStringLiteral("Tuer l'interface %1 ?").arg(adresse))) {
            m_serveur.tueInterface(adresse);
        }
        // The key is consumed whether the user agreed or not.
        return true;
    }
    return QWidget::eventFilter(objet, event);
}

void TFormDebug::keyPressEvent(QKeyEvent* event)
{
    // F5 selects the current controller again, which passes it to the console once more and
    // rebuilds the panel. With no tab the index is -1 and choisitAutomate does nothing.
    if (event->key() == Qt::Key_F5) {
        choisitAutomate(m_automates->currentIndex());
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace velt::serveur
