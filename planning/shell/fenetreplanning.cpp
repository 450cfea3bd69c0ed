/*
 * Runs the planning client's main band: its menus and tool bar, the data windows opened from them,
 * and the ways the program comes to close. Windows are declared under a key with a factory, and
 * ouvre builds one on request after checking the right and the connection; the same key, kept as
 * an action property, lets a change of rights reach menu entries and open windows together.
 * Signals from the Tdm5 session drive the lock label, the rights, the event relay and the forced
 * closing. The constructor builds the menus and the tool bar first, because the declare functions
 * add to them, and the first showing registers the database events and starts the closing timer.
 * Closing passes through closeEvent, where m_fermetureForcee decides whether the user is asked.
 */
#include "fenetreplanning.h"

#include "dmrapport.h"

#include "core/horloge.h"
#include "core/terminaison.h"
#include "dm5.h"
#include "fermeture.h"
#include "formoption.h"
#include "formplanning.h"
#include "settings/parametres.h"
#include "ui/boitesmessages.h"
#include "ui/couleurs.h"
#include "ui/quitter.h"
#include "ui/saisie/formbase.h"
#include "ui/saisie/formdescription.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace velt::planning {

namespace {

// Used both as the right end of the gradient and as the logo's background, so that the two meet
// without a visible edge.
constexpr qint32 kCouleurLogo = 16618376;
// Windows the idle watch never closes.
const QStringList kJamaisFermees = {QStringLiteral("FormPlanning"), QStringLiteral("FormOption"),
                                    QStringLiteral("FormRecherche"), QStringLiteral("FormChoixAtelier")};

// The space between the tool bar and the logo: a gradient from one to the other.
class Degrade : public QWidget {
public:
    explicit Degrade(QWidget* parent) : QWidget(parent)
    {
        // Expanding takes the bar's spare width, which pushes the logo added after it to the right
        // edge.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(rect().topLeft(), rect().topRight());
        // The palette is read at each paint, so the left end follows a change of the window
        // colour.
        g.setColorAt(0, palette().color(QPalette::Window));
        g.setColorAt(1, versQColor(kCouleurLogo));
        p.fillRect(rect(), g);
    }
};

// The logo at the right edge: a double click shows the about box, a
// Ctrl+click the session's state.
class Logo : public QLabel {
public:
    Logo(Tdm5& dm, QWidget* parent) : QLabel(parent), m_dm(dm)
    {
        setText(QStringLiteral("<b>Tremolan</b>"));
        setAlignment(Qt::AlignCenter);
        // A tool bar paints its widgets with its own palette: the colours go by style sheet.
        setStyleSheet(
            QStringLiteral("QLabel { background-color: %1; color: white; }").arg(versQColor(kCouleurLogo).name()));
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 1.6);
        setFont(f);
        setMinimumWidth(160);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override { AfficheAPropos(window()); }
    // The first press of a double click comes through here too. Without Ctrl it does nothing, so a
    // plain double click opens the about box alone.
    void mousePressEvent(QMouseEvent* e) override
    {
        if ((e->modifiers() & Qt::ControlModifier) != 0) {
            const auto& p = m_dm.connexion().parametres();
            MessageInformation(p.emplacement + QStringLiteral("\n") +
                               (m_dm.Connecte() ? QStringLiteral("connecté, poste %1").arg(m_dm.numeroPoste())
                                                : QStringLiteral("pas de transaction")));
        }
    }

private:
    Tdm5& m_dm;
};

}  // namespace

// The references are kept, not copied: the settings, the session, the interface and the clock must
// outlive this window. Neither timer is started here.
TFormPrincipale::TFormPrincipale(TParametres& parametres, Tdm5& dm, saisie::InterfaceGestion& interface,
                                 Horloge& horloge, int minutesInactivite, QWidget* parent)
    : velt::TFormPrincipale(parametres, QStringLiteral("Tremolan"), parent),
      m_parametres(parametres),
      m_dm(dm),
      m_interface(interface),
      m_horloge(horloge),
      m_minutes(minutesInactivite)
{
    m_rapports = new rapports::TdmRapport(this);
    // The reports module keeps to the session's own connection object, which exists before the
    // database is opened.
    m_rapports->Initialise(&m_dm.connexion());
    // Printing counts as activity: the hook moves the active window's opening tick, from which the
    // idle watch measures.
    m_rapports->avantImpression = [this] { prolongeFenetreActive(); };
    // Entries already in the bar go first, so that construitMenus starts from an empty one and its
    // ordering by neighbours holds.
    menuBar()->clear();
    setMinimumSize(900, 125);
    construitMenus();

    auto* centre = new QWidget(this);
    auto* ligne = new QHBoxLayout(centre);
    ligne->setContentsMargins(8, 2, 8, 2);
    m_labelPoste = new QLabel(centre);
    m_labelPoste->setObjectName(QStringLiteral("LabelPostePlanif"));
    m_labelModifie = new QLabel(centre);
    m_labelModifie->setObjectName(QStringLiteral("LabelPlanningModifie"));
    // Both labels start hidden. actualiseVerrou shows the first when there is a lock text,
    // setEtatPlanning the second when there is something to validate or a simulation.
    for (QLabel* l : {m_labelPoste, m_labelModifie}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        l->setPalette(p);
        l->hide();
        ligne->addWidget(l);
    }
    ligne->addStretch();
    setCentralWidget(centre);

    // This period is also the precision of the automatic closings: a window or the program may
    // close up to about ten seconds after its time.
    m_timerFermeture.setInterval(10000);
    connect(&m_timerFermeture, &QTimer::timeout, this, &TFormPrincipale::tickFermeture);
    m_timerPlanningModifie.setInterval(250);
    connect(&m_timerPlanningModifie, &QTimer::timeout, this, &TFormPrincipale::tickPlanningModifie);

    // Queued, as the database's message was: a request arriving while windows
    // are being closed is not swallowed by that closing.
    connect(&m_dm, &Tdm5::fermetureForcee, this, &TFormPrincipale::fermetureForcee, Qt::QueuedConnection);
    connect(&m_dm, &Tdm5::droitsRelus, this, &TFormPrincipale::actualiseDroits);
    connect(&m_dm, &Tdm5::verrouChange, this, &TFormPrincipale::actualiseVerrou);
    connect(&m_dm, &Tdm5::evenementFenetres, this, [this](const QString& nom) {
        // Every window created, shown or kept hidden, follows the database.
        for (const Entree& e : std::as_const(m_entrees)) {
            if (e.instance != nullptr) {
                Q_EMIT e.instance->OnIBEventAlert(nom);
            }
        }
    });
}

// The windows are deleted here, in the destructor's body, while the members and the clock they
// point to still exist.
TFormPrincipale::~TFormPrincipale()
{
    m_timerFermeture.stop();
    libereFenetres();
}

// The instances are QPointers, which turn null when their window is deleted, so going over the
// entries a second time deletes nothing twice.
void TFormPrincipale::libereFenetres()
{
    m_rapports->fermeApercus();
    for (auto& e : m_entrees) {
        delete e.instance.data();
    }
}

// Finds or creates each level of the path and returns the last one. Levels are stored under their
// full path, so {"&Outils", "X"} uses the keys "/&Outils" and "/&Outils/X", and two submenus of
// the same name under different parents stay apart. An empty path gives null, which the callers
// here do not expect.
QMenu* TFormPrincipale::menu(const QStringList& chemin)
{
    QString cle;
    QMenu* parent = nullptr;
    for (const QString& nom : chemin) {
        cle += u'/' + nom;
        QMenu* m = m_menus.value(cle);
        if (m == nullptr && parent != nullptr) {
            m = parent->addMenu(nom);
        } else if (m == nullptr) {
            // A menu comes to its place in the bar when its first entry does.
            static const QStringList ordre = {QStringLiteral("&Fichier"),  QStringLiteral("&Configuration"),
                                              QStringLiteral("&Planning"), QStringLiteral("&Outils"),
                                              QStringLiteral("&Rapports"), QStringLiteral("&Aide"),
                                              QStringLiteral("&Fenêtre")};
            QAction* avant = nullptr;
            // Looks for the nearest following menu that already exists. "&Planning" is at index 2,
            // so the search starts at 3, finds "&Outils" and inserts before it. An unknown name
            // gives index -1, hence i = 0 and no search; like the last name of the list, it leaves
            // avant null, and insertMenu then appends.
            for (qsizetype i = ordre.indexOf(nom) + 1; i > 0 && i < ordre.size() && avant == nullptr; ++i) {
                if (QMenu* suivant = m_menus.value(u'/' + ordre.at(i))) {
                    avant = suivant->menuAction();
                }
            }
            m = new QMenu(nom, menuBar());
            menuBar()->insertMenu(avant, m);
        }
        m_menus.insert(cle, m);
        parent = m;
    }
    return parent;
}

void TFormPrincipale::construitMenus()
{
    QMenu* fichier = menu({QStringLiteral("&Fichier")});
    auto* changer =
        fichier->addAction(QStringLiteral("Changer d'utilisateur"), this, &TFormPrincipale::changeUtilisateur);
    m_actions.insert(QStringLiteral("MnuChangerUtilisateur"), changer);
    fichier->addSeparator();
    auto* quitter = fichier->addAction(QStringLiteral("&Quitter"), this, &QWidget::close);
    m_actions.insert(QStringLiteral("ActQuitter"), quitter);
    QMenu* outils = menu({QStringLiteral("&Outils")});
    auto* options = outils->addAction(QStringLiteral("&Options"), this, &TFormPrincipale::ouvreOptions);
    // This property is what ties the entry to a right: actualiseDroits enables or disables actions
    // that carry a key and leaves the others, such as "Quitter", as they are.
    options->setProperty("cle", QString::fromLatin1(TFormOption::kNom));
    m_actions.insert(QStringLiteral("ActOutilOption"), options);
    QMenu* aide = menu({QStringLiteral("&Aide")});
    auto* apropos = aide->addAction(QStringLiteral("&A propos ..."), this, [this] { AfficheAPropos(this); });
    m_actions.insert(QStringLiteral("ActAideAbout"), apropos);

    QToolBar* barre = addToolBar(QStringLiteral("Outils"));
    barre->setObjectName(QStringLiteral("BarreOutils"));
    barre->setMovable(false);
    barre->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    quitter->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    apropos->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    barre->addAction(quitter);
    barre->addSeparator();
    barre->addWidget(new Degrade(barre));
    barre->addWidget(new Logo(m_dm, barre));
    // Index 1 is the separator added after "Quitter", which puts "A propos" between the two.
    // metDansBarre relies on "A propos" being in the bar, as it inserts its buttons before it.
    barre->insertAction(barre->actions().value(1), apropos);
}

// Only records how to build the window: the instance stays null until ouvre is called. The enabled
// state set here is a first value that actualiseDroits renews.
void TFormPrincipale::declareFenetre(const QString& nomAction, const QString& cle, const QStringList& chemin,
                                     const QString& libelle, const std::function<saisie::TFormBase*()>& fabrique)
{
    m_entrees.insert(cle, Entree{cle, fabrique, {}});
    QAction* a = menu(chemin)->addAction(libelle, this, [this, cle] { ouvre(cle); });
    a->setObjectName(nomAction);
    m_actions.insert(nomAction, a);
    a->setProperty("cle", cle);
    a->setEnabled(m_dm.peutUtiliser(cle));
}

// For a command that opens no registered window: it follows the rights by its key in the same way,
// but nothing is added to m_entrees, so ouvre does not know it.
QAction* TFormPrincipale::declareAction(const QString& nomAction, const QString& cle, const QStringList& chemin,
                                        const QString& libelle, const std::function<void()>& faire)
{
    QAction* a = menu(chemin)->addAction(libelle, this, faire);
    a->setObjectName(nomAction);
    a->setProperty("cle", cle);
    a->setEnabled(m_dm.peutUtiliser(cle));
    m_actions.insert(nomAction, a);
    return a;
}

// The action must have been declared before, otherwise the call has no effect. The icon text is
// used by the tool button, while the menu entry keeps its longer label.
void TFormPrincipale::metDansBarre(const QString& nomAction, const QString& texte)
{
    QAction* a = m_actions.value(nomAction);
    auto* barre = findChild<QToolBar*>(QStringLiteral("BarreOutils"));
    if (a == nullptr || barre == nullptr) {
        return;
    }
    a->setIconText(texte);
    a->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // After "Quitter" and the buttons already there, before "A propos".
    barre->insertAction(m_actions.value(QStringLiteral("ActAideAbout")), a);
}

void TFormPrincipale::declareSimulation()
{
    QMenu* planning = menu({QStringLiteral("&Planning")});
    QAction* simulation = planning->addAction(QStringLiteral("Mode simulation"));
    simulation->setObjectName(QStringLiteral("ActSimulation"));
    simulation->setCheckable(true);
    m_actions.insert(QStringLiteral("ActSimulation"), simulation);
    // Looked up at each use rather than kept, since the board may not be created yet, may be
    // hidden or may have been destroyed; null stands for these cases.
    const auto document = [this]() -> DocumentPlanning* {
        auto* f = qobject_cast<TFormPlanning*>(fenetre(QString::fromLatin1(TFormPlanning::kNom)));
        return f != nullptr && f->isVisible() ? &f->document() : nullptr;
    };
    // Its state follows the board each time the menu opens (the board changes without telling the menu).
    connect(planning, &QMenu::aboutToShow, simulation, [simulation, document] {
        DocumentPlanning* d = document();
        simulation->setChecked(d != nullptr && d->simulation());
        // While a simulation runs the entry stays enabled whatever peutSimuler answers, so that
        // the user can leave it.
        simulation->setEnabled(d != nullptr && (d->simulation() || d->peutSimuler()));
    });
    // The signal carries the state Qt has just given the check mark: true asks to enter the
    // simulation, false to leave it.
    connect(simulation, &QAction::triggered, this, [simulation, document](bool entrer) {
        DocumentPlanning* d = document();
        if (d != nullptr && entrer) {
            d->entreSimulation();
        } else if (d != nullptr) {
            d->annuler();
        }
        // Qt has already toggled the mark, so it is set again from the document: if the simulation
        // was not entered, the mark goes away. setChecked does not emit triggered, so this does
        // not loop.
        simulation->setChecked(d != nullptr && d->simulation());
    });
}

// Null means an unknown key or a window not created or already destroyed. A hidden window is still
// returned, so a caller that needs it on screen must test isVisible.
saisie::TFormBase* TFormPrincipale::fenetre(const QString& cle) const
{
    const auto it = m_entrees.constFind(cle);
    return it == m_entrees.constEnd() ? nullptr : it->instance.data();
}

// The right is checked again here because ouvreSur and other callers do not go through the menu
// entry, whose disabled state would have stopped them. False covers an unknown key, a missing
// right and a closed session.
bool TFormPrincipale::ouvre(const QString& cle)
{
    auto it = m_entrees.find(cle);
    if (it == m_entrees.end() || !m_dm.peutUtiliser(cle)) {
        return false;
    }
    if (!m_dm.Connecte()) {
        return false;
    }
    // Taken by reference, so that the window opened is recorded in the entry itself, where fenetre
    // and the event relay look for it.
    QPointer<saisie::TFormBase>& instance = it->instance;
    return saisie::TFormBase::OuvreFenetre<saisie::TFormBase>(instance, [&]() -> saisie::TFormBase* {
        saisie::TFormBase* f = it->fabrique();
        if (f != nullptr) {
            f->setHorloge(&m_horloge);
            // The rights are applied again each time the window comes forward.
            connect(f, &saisie::TFormBase::activee, this, [this, f] { f->appliqueDroits(m_dm.droits()); });
        }
        return f;
    });
}

// The value is used only by windows derived from TFormDescription. For another kind the window
// opens, the value is ignored and the answer is still true.
bool TFormPrincipale::ouvreSur(const QString& cle, const QVariant& valeur)
{
    if (!ouvre(cle)) {
        return false;
    }
    if (auto* f = qobject_cast<saisie::TFormDescription*>(fenetre(cle))) {
        f->montreCle(valeur);
    }
    return true;
}

void TFormPrincipale::actualiseDroits()
{
    for (QAction* a : std::as_const(m_actions)) {
        const QString cle = a->property("cle").toString();
        if (!cle.isEmpty()) {
            a->setEnabled(m_dm.peutUtiliser(cle));
        }
    }
    // The open windows follow at once; one the user may no longer open closes.
    for (const Entree& e : std::as_const(m_entrees)) {
        if (e.instance != nullptr && !e.instance->appliqueDroits(m_dm.droits())) {
            // Edits are dropped before the close, since a window with work in progress could
            // refuse it and stay open without the right.
            e.instance->annuleEditions();
            e.instance->close();
        }
    }
}

void TFormPrincipale::actualiseVerrou()
{
    const QString texte = m_dm.texteVerrou(fenetre(QStringLiteral("FormPlanning")) != nullptr &&
                                           fenetre(QStringLiteral("FormPlanning"))->isVisible());
    m_labelPoste->setText(texte);
    m_labelPoste->setVisible(!texte.isEmpty());
}

void TFormPrincipale::ouvreOptions()
{
    // Tested here as well as on the menu entry, so that a direct call cannot get round a missing
    // right.
    if (!m_dm.peutUtiliser(QString::fromLatin1(TFormOption::kNom))) {
        return;
    }
    TFormOption options(m_parametres, this);
    options.surApplique = [this](bool) { Q_EMIT optionsAppliquees(); };
    options.exec();
}

void TFormPrincipale::showEvent(QShowEvent* event)
{
    velt::TFormPrincipale::showEvent(event);
    // Qt sends this event again whenever the window is shown after being hidden; what follows must
    // happen once only.
    if (!m_premierAffichage) {
        return;
    }
    m_premierAffichage = false;
    // A band across the top of the screen.
    if (const QScreen* ecran = screen()) {
        const QRect zone = ecran->availableGeometry();
        // The maximum height joins the minimum of 125 set in the constructor, so the band can
        // change width but not height.
        setMaximumHeight(minimumHeight());
        setGeometry(zone.x(), zone.y(), zone.width(), minimumHeight());
    }
    // Worked out once, at the first showing, with 5:00 as the default hour. A setting changed
    // later does not move the moment already held.
    m_momentFermeture = MomentFermeture(m_horloge.maintenant(),
                                        m_parametres.LitHeure({}, QStringLiteral("HeureFermetureAuto"), QTime(5, 0)));
    m_dm.enregistreEvenements();
    actualiseVerrou();
    actualiseDroits();
    m_timerFermeture.start();
}

void TFormPrincipale::tickFermeture()
{
    // Closing a window can run events, and the timer could then fire inside its own handler; the
    // nested call leaves at once.
    if (m_dansFermeture) {
        return;
    }
    m_dansFermeture = true;
    // A moment of zero or less means no automatic closing. The guard is lifted before close, so if
    // a window refuses, a later tick tries again, still in forced mode.
    if (m_momentFermeture > 0 && m_horloge.maintenant() > m_momentFermeture) {
        m_dansFermeture = false;
        m_fermetureForcee = true;
        close();
        return;
    }
    const QList<saisie::TFormBase*> ouvertes = saisie::TFormBase::fenetresOuvertes();
    QVector<FenetreSurveillee> etats;
    for (saisie::TFormBase* f : ouvertes) {
        // One state is appended per open window in the same order, because FenetresAFermer answers
        // with positions that are used below as indexes into ouvertes.
        etats.append({f->TickOuverture(), f->isActiveWindow(), kJamaisFermees.contains(f->objectName())});
    }
    for (int index : FenetresAFermer(etats, m_horloge.tick(), m_minutes)) {
        saisie::TFormBase* f = ouvertes.at(index);
        if (QWidget* modale = QApplication::activeModalWidget()) {
            // A print dialog or another modal window is in the way: it goes first.
            QApplication::beep();
            if (auto* dialogue = qobject_cast<QDialog*>(modale)) {
                dialogue->reject();
            }
            // Nothing more is closed in this pass: the rejected dialog must first return to its
            // caller. The idle window is examined again at the next tick.
            break;
        }
        f->annuleEditions();
        f->close();
    }
    m_dansFermeture = false;
}

void TFormPrincipale::prolongeFenetreActive()
{
    QWidget* w = QApplication::activeWindow();
    // The widget with the focus is preferred to the active window. The climb through the parents
    // then reaches the data window even from a dialog it owns; if there is none, nothing is
    // prolonged.
    if (QWidget* focus = QApplication::focusWidget()) {
        w = focus;
    }
    while (w != nullptr && qobject_cast<saisie::TFormBase*>(w) == nullptr) {
        w = w->parentWidget();
    }
    if (auto* f = qobject_cast<saisie::TFormBase*>(w)) {
        f->setTickOuverture(TickProlonge(f->TickOuverture(), m_horloge.tick(), m_minutes));
    }
}

void TFormPrincipale::setEtatPlanning(bool modifie, bool simulation)
{
    m_planningModifie = modifie;
    m_simulation = simulation;
    // Simulation wins over the modified state: when both are true the label reads "Simulation",
    // though the reminder still follows m_planningModifie.
    if (simulation) {
        m_labelModifie->setText(QStringLiteral("Simulation"));
    } else if (modifie) {
        m_labelModifie->setText(QStringLiteral("Planning modifié - validez les modifications"));
    }
    const bool visible = simulation || modifie;
    m_labelModifie->setVisible(visible);
    // The delay starts only when the label appears. Later calls during the same editing leave the
    // timer running, so repeated moves do not postpone the reminder.
    if (visible && !m_timerPlanningModifie.isActive()) {
        m_dernierRappel = m_horloge.tick();
        m_derniereSouris = QCursor::pos();
        m_timerPlanningModifie.start();
    } else if (!visible) {
        m_timerPlanningModifie.stop();
    }
}

void TFormPrincipale::tickPlanningModifie()
{
    // The second and fourth entries are equal, so the colour goes out to the third and comes back.
    // With four steps of 250 ms, a cycle lasts one second.
    static const qint32 couleurs[4] = {255, 12543, 24831, 12543};
    m_clignotement = (m_clignotement + 1) % 4;
    QPalette p = m_labelModifie->palette();
    p.setColor(QPalette::WindowText, versQColor(couleurs[m_clignotement]));
    m_labelModifie->setPalette(p);
    // A simulation with no modified planning blinks but gives no reminder.
    if (!m_planningModifie) {
        return;
    }
    const quint32 maintenant = m_horloge.tick();
    const bool active = QApplication::activeWindow() != nullptr;
    // The mouse counts only over this program: a planner busy elsewhere is
    // reminded after 180 s all the same.
    if (active && QCursor::pos() != m_derniereSouris) {
        // A movement restarts the wait. The position is not updated while the program is inactive,
        // so a mouse that has moved meanwhile counts as a movement on the first tick after the
        // return.
        m_derniereSouris = QCursor::pos();
        m_dernierRappel = maintenant;
        return;
    }
    const qint32 attente = active ? 60000 : 180000;
    // With the last reminder at tick 100000 and a still mouse, the beep comes at 160000 if the
    // program is active and at 280000 if not. The tick is then noted again, so the reminder
    // repeats at the same interval.
    if (EcartTick(m_dernierRappel, maintenant) >= attente) {
        m_dernierRappel = maintenant;
        QApplication::beep();
        if (!active) {
            showNormal();
            raise();
            activateWindow();
        }
    }
}

// Goes from the last window of the list to the first and stops at the first refusal; the windows
// closed before it stay closed. The events processed between two closings let each one finish, but
// also let timers and queued requests run.
bool TFormPrincipale::fermeToutes()
{
    QList<saisie::TFormBase*> ouvertes = saisie::TFormBase::fenetresOuvertes();
    for (qsizetype i = ouvertes.size() - 1; i >= 0; --i) {
        if (!ouvertes.at(i)->close()) {
            return false;
        }
        QCoreApplication::processEvents();
    }
    return true;
}

void TFormPrincipale::fermetureForcee()
{
    QApplication::beep();
    m_fermetureForcee = true;  // kept: a later attempt closes without asking too
    close();
}

void TFormPrincipale::closeEvent(QCloseEvent* event)
{
    // A stop signal ends the program as the closing hour does: nobody is there
    // to answer a question, and unsaved planning moves go to the journal.
    m_fermetureForcee = m_fermetureForcee || ArretDemande();
    if (!m_fermetureForcee) {
        if (m_planningModifie &&
            !QuestionAvertissement(QStringLiteral("Le planning a été modifié et n'est pas validé.\r\n"
                                                  "Quitter en perdant les modifications ?"))) {
            event->ignore();
            return;
        }
        // Asked before any edit is dropped: answering no to either question leaves the planning
        // moves as they were.
        if (!ConfirmeQuitter(this)) {
            event->ignore();
            return;
        }
        if (m_planningModifie) {
            // Agreed: the planning window lets its moves go (journaled) instead of refusing to close.
            if (saisie::TFormBase* planning = fenetre(QStringLiteral("FormPlanning"))) {
                planning->annuleEditions();
            }
        }
    } else {
        // No one to answer: the windows' edits in progress are dropped.
        for (saisie::TFormBase* f : saisie::TFormBase::fenetresOuvertes()) {
            f->annuleEditions();
        }
    }
    // A refusal cancels the closing even in forced mode. The closing timer is still running at
    // this point, so the automatic closing can be tried again.
    if (!fermeToutes()) {
        event->ignore();
        return;
    }
    m_timerFermeture.stop();
    // The questions have been dealt with above, so the confirmation is turned off before the base
    // class handles the event.
    setConfirmerFermeture(false);
    velt::TFormPrincipale::closeEvent(event);
}

void TFormPrincipale::changeUtilisateur()
{
    // The windows are closed before the setting is written: if the user says no or a window
    // refuses, automatic connection stays as it was.
    if (!Confirmation(QStringLiteral("Fermer l'aplication et redémarrer en changeant d'utilisateur ?")) ||
        !fermeToutes()) {
        return;
    }
    m_parametres.EcritBooleen({}, QStringLiteral("ConnexionAuto"), false);
    // Written out now, so that the next instance reads the new value and does not connect by
    // itself as the same user.
    m_parametres.synchronise();
    // The new instance starts once this one has left the database (main).
    m_redemarrer = true;
    // The user has already agreed, so closeEvent must not ask a second time.
    m_fermetureForcee = true;
    close();
}

}  // namespace velt::planning
