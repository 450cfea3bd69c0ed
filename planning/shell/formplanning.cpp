/*
 * Builds the planning window and turns the planner's gestures into changes of its document. Menus
 * and dialogs change the plan through the document, and when it signals a change the slots
 * connected in relieDocument redraw the board, the curve and the caption. Display choices live in
 * the board's geometry and options: lisAffichage reads them at the first opening and
 * ecritAffichage saves them when the window is hidden. A reload replaces the order objects, so
 * menus, dialogs and queued calls hold an order by its key and look it up again before touching
 * it.
 */
#include "formplanning.h"

#include "apercu.h"
#include "dateheurewidgets.h"
#include "formchargeplanning.h"
#include "impression.h"
#include "orders/lier.h"
#include "orders/modifof.h"
#include "orders/scinder.h"
#include "orders/unites.h"
#include "saisie/gestion.h"

#include "core/dates.h"
#include "core/horloge.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/terminaison.h"
#include "dm5.h"
#include "settings/parametres.h"
#include "ui/boitesmessages.h"
#include "ui/couleurs.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace velt::planning {

namespace {

// Settings section shared by lisAffichage, ecritAffichage, appliqueOptions and the curve's menu. A
// key has to be spelled the same where it is read and where it is written, since nothing else ties
// the two together.
const QString kInit = QStringLiteral("Init");

// The three answers of the validation and cancellation questions.
ReponsePlanning QuestionTroisReponses(QWidget* parent, const QString& texte)
{
    QMessageBox boite(QMessageBox::Question, QStringLiteral("Confirmation"), texte, QMessageBox::NoButton, parent);
    QPushButton* annuler = boite.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    QPushButton* fermer = boite.addButton(QStringLiteral("Oui+fermer"), QMessageBox::AcceptRole);
    QPushButton* oui = boite.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
    boite.setDefaultButton(oui);
    // Escape, or closing the box by its frame, counts as Annuler, so a planner who leaves without
    // choosing has agreed to nothing. Enter answers the plain Oui.
    boite.setEscapeButton(annuler);
    boite.exec();
    if (boite.clickedButton() == fermer) {
        return ReponsePlanning::OuiFermer;
    }
    return boite.clickedButton() == oui ? ReponsePlanning::Oui : ReponsePlanning::Annuler;
}

// The board as the order window sees it.
class LienPlanche : public LienPlanning {
public:
    explicit LienPlanche(TFormPlanning& fenetre) : m_fenetre(fenetre) {}
    // A minimized board still counts as shown: Qt keeps isVisible true for it, and hideEvent
    // leaves its document active in that case.
    bool affiche() const override { return m_fenetre.isVisible() && m_fenetre.document().actif(); }
    // An unknown key gives no value at all, which the caller can tell from the four zeros of a
    // waiting order. The dates come in the order start, start of production, end of production,
    // end.
    std::optional<std::array<double, 4>> dates(int cleOF) const override
    {
        const TUnOF* of = m_fenetre.document().planning().Liste.ParCle(cleOF);
        if (of == nullptr) {
            return std::nullopt;
        }
        if (of->CodeLigne < 0) {
            return std::array<double, 4>{0, 0, 0, 0};  // waiting: no dates yet
        }
        return std::array<double, 4>{of->DebutOF(), of->DebutProduction(), of->FinProduction(), of->FinOF()};
    }
    // Looks first for an order whose CleOFPere names this one, and only failing that for the order
    // this one names itself. If 12 must follow 10, asking about 10 gives the number of 12, and
    // asking about 12, which nobody follows, gives the number of 10. The result is empty when
    // there is no link either way.
    QString ofLie(int cleOF) const override
    {
        TListeOF& liste = m_fenetre.document().planning().Liste;
        const TUnOF* lie = nullptr;
        for (std::size_t i = 0; i < liste.NbTotal() && lie == nullptr; ++i) {
            const auto* o = dynamic_cast<const TUnOfKTR*>(liste.Total(i));
            if (o != nullptr && o->CleOFPere == cleOF && o->CleOF != cleOF) {
                lie = o;  // the order that follows it
            }
        }
        if (lie == nullptr) {
            const auto* of = dynamic_cast<const TUnOfKTR*>(liste.ParCle(cleOF));
            lie = of != nullptr && of->CleOFPere != 0 ? liste.ParCle(of->CleOFPere) : nullptr;
        }
        return lie != nullptr ? QString::fromStdString(lie->NumeroOF) : QString();
    }
    void recharge(int cleOF) override { m_fenetre.document().rechargeOF(cleOF); }

private:
    TFormPlanning& m_fenetre;
};

// The board's messages and questions for a dialog of the data windows.
class InterfacePlanche : public saisie::InterfaceGestion {
public:
    // Texts go through the window's own message and question functions at the time of the call, so
    // replacing those functions also changes what the dialogs use.
    explicit InterfacePlanche(TFormPlanning& fenetre) : m_fenetre(fenetre) {}
    void avertissement(const QString& texte) override { m_fenetre.message(texte); }
    bool question(const QString& texte) override { return m_fenetre.question(texte); }
    void bip() override { QApplication::beep(); }

private:
    TFormPlanning& m_fenetre;
};

// The action must already be on the bar, because widgetForAction finds its button only then.
// InstantPopup opens the menu on a click anywhere on the button; an action shown by some other
// widget is left as it is.
void MenuInstantane(QToolBar* barre, QAction* action)
{
    if (auto* bouton = qobject_cast<QToolButton*>(barre->widgetForAction(action))) {
        bouton->setPopupMode(QToolButton::InstantPopup);
    }
}

}  // namespace

// The order of the steps matters. The bar and the zones create the widgets that chargeAteliers
// fills, relieDocument connects and appliqueOptions sets up, so those three come after them. No
// workshop is opened here; that waits for ouvreAtelier.
TFormPlanning::TFormPlanning(TParametres& parametres, Tdm5& dm, QWidget* parent)
    : TFormBase(parametres, QString::fromLatin1(kNom), parent), m_doc(dm), m_dm(dm)
{
    m_lienOFs = std::make_unique<LienPlanche>(*this);
    m_interface = std::make_unique<InterfacePlanche>(*this);
    setWindowTitle(QStringLiteral("Planning"));
    message = [](const QString& t) { MessageAvertissement(t); };
    question = [](const QString& t) { return Confirmation(t); };
    questionPlanning = [this](const QString& t) { return QuestionTroisReponses(this, t); };
    // The document's callbacks call the window's functions through this each time instead of
    // copying them. A function replaced after construction is therefore used by the document too.
    m_doc.message = [this](const QString& t) { message(t); };
    m_doc.question = [this](const QString& t) { return question(t); };
    m_doc.questionPlanning = [this](const QString& t) { return questionPlanning(t); };
    m_doc.bip = [] { QApplication::beep(); };
    m_doc.progression = [this](EtapeChargement etape, int nb, int max) { progression(etape, nb, max); };
    m_doc.journal = [](const QString& t) { qWarning().noquote() << t; };
    planning().OnPlanificationOF = [this](TUnOF& of, int ancienne, ActionPlanif& action) {
        apresPlanification(of, ancienne, action);
    };
    // Called by the engine with the line the order came from. The precedence warning is shown at
    // once here, where apresPlanification queues it until the move is over.
    planning().OnDeplanificationOF = [this](TUnOF& of, int ancienne, ActionPlanif&) {
        auto* ktr = dynamic_cast<TUnOfKTR*>(&of);
        if (ktr == nullptr) {
            return;
        }
        // A grouped order leaves its partner's row; the line it left closes up.
        if (ktr->CleOFGroupe != 0) {
            // The pair is split before the old line is resolved, so that the line is worked out
            // with the partner standing on its own.
            planning().Degroupe(*ktr);
            if (TUneLigne* ligne = planning().Ligne(ancienne)) {
                planning().ResoutLigne(*ligne, false);
            }
        }
        avertitPrecedence(*ktr);
    };

    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->setSpacing(0);
    // The caption line on a row of its own: behind the tool bar's overflow arrow
    // a planner would not see "planning modifié" nor "Simulation".
    m_legende = new QLabel(this);
    m_legende->setObjectName(QStringLiteral("LabelCaption"));
    m_legende->setContentsMargins(8, 3, 8, 3);
    QFont gras = m_legende->font();
    gras.setBold(true);
    m_legende->setFont(gras);
    disposition->addWidget(m_legende);
    auto* barre = new QToolBar(this);
    construitBarre(barre);
    disposition->addWidget(barre);
    construitZones();
    chargeAteliers();
    relieDocument();
    appliqueOptions();
    resize(1280, 720);
}

// The views are deleted by hand because Qt frees child widgets only in the base class's
// destructor, when m_doc, a member, is already gone. The waiting zone and the curve hold a
// reference to the board, so the board goes last.
TFormPlanning::~TFormPlanning()
{
    // The program ends (a stop signal, the session closing): moves still unsaved
    // go to the journal, and the lock back, before anything is freed.
    m_doc.abandonne();
    // The views go before the document whose orders they show.
    delete m_attente;
    delete m_courbe;
    delete m_planche;
}

// Wires the document, the views and the window together: loads and changes come from the document,
// gestures from the views. It must run once only, after construitBarre and construitZones, since a
// second call would double each connection and a missing widget could not be connected.
void TFormPlanning::relieDocument()
{
    // The board has to forget its pointers to orders before the reload replaces the orders they
    // point to.
    connect(&m_doc, &DocumentPlanning::avantRechargement, m_planche, &TPlancheWidget::oublieOFs);
    connect(&m_doc, &DocumentPlanning::recharge, this, &TFormPlanning::apresChargement);
    // Both checks run before actualise, because the board would otherwise draw from a group whose
    // anchor has moved or from an order that has been freed.
    connect(&m_doc, &DocumentPlanning::change, this, [this] {
        // A group being chosen whose anchor left its line (an undo) is dropped.
        if (const auto& plage = m_planche->options().Retassage; plage.active()) {
            const TUnOF* ancre = planning().Liste.ParCle(plage.cleAncre);
            if (ancre == nullptr || ancre->CodeLigne != plage.ligne) {
                m_planche->options().Retassage = {};
            }
        }
        // An undone split frees the parts it made: the one under the mouse may be gone.
        if (const TUnOF* lie = m_planche->options().OFLie) {
            bool present = false;
            for (std::size_t i = 0; i < planning().Liste.NbTotal() && !present; ++i) {
                // The pointers are compared without reading through OFLie: if its order has been
                // freed, even fetching its key would touch dead memory.
                present = planning().Liste.Total(i)->OFReel() == lie;
            }
            if (!present) {
                m_planche->options().OFLie = nullptr;
            }
        }
        m_planche->actualise();
        m_courbe->update();
        actualiseLegende();
    });
    connect(&m_doc, &DocumentPlanning::modifieChange, this, &TFormPlanning::etatPlanning);
    connect(&m_doc, &DocumentPlanning::modifieChange, this, &TFormPlanning::actualiseLegende);
    // A new period starts again at zoom 1 and scroll 0. A reload goes through apresChargement
    // instead, which puts the planner's view back.
    connect(&m_doc, &DocumentPlanning::periodeChangee, this, [this] {
        appliquePeriode();
        m_planche->actualise();
    });
    connect(&m_doc, &DocumentPlanning::rechercheChangee, this, [this](const QString& texte, int trouves) {
        m_planche->options().Recherche = texte;
        m_planche->update();
        m_attente->update();
        // The searched text is inserted last, so a percent mark and digit typed by the planner are
        // not taken for another place to fill.
        m_statut->setText(texte.isEmpty() ? QString()
                                          : QStringLiteral("%1 OF(s) trouvé(s) pour « %2 »").arg(trouves).arg(texte));
    });
    connect(m_planche, &TPlancheWidget::planningModifie, &m_doc, &DocumentPlanning::apresChangement);
    // This is passed straight on as the document's change signal: the views redraw and the caption
    // follows, without going through apresChangement as a real move does.
    connect(m_planche, &TPlancheWidget::planningAnnule, &m_doc, &DocumentPlanning::change);
    connect(m_planche, &TPlancheWidget::annulationDemandee, &m_doc, &DocumentPlanning::annuleDernier);
    connect(m_planche, &TPlancheWidget::statut, m_statut, &QLabel::setText);
    // However the zoom changed (buttons, keys), its buttons stop at the limits.
    connect(m_planche, &TPlancheWidget::redessine, this, [this] {
        m_zoomPlus->setEnabled(m_planche->geometrie().Zoom < GeometriePlanche::kZoomMax);
        m_zoomMoins->setEnabled(m_planche->geometrie().Zoom > 1);
    });
    connect(m_courbe, &TCourbePlanningKTR::statut, m_statut, &QLabel::setText);
    connect(m_courbe, &TCourbePlanningKTR::clicDroit, this, [this](QPoint ou) { m_menuCourbe->popup(ou); });
    connect(m_planche, &TPlancheWidget::dblClickOF, this, &TFormPlanning::detailOF);
    connect(m_attente, &TAttente::dblClickOF, this, &TFormPlanning::detailOF);
    // While the link dialog is open, a right click on an order names it there.
    const auto versLien = [this](TUnOF* of) {
        // False means the click was not used, either because no link dialog is open or because no
        // order was hit; the caller then opens its usual menu.
        if (m_lier == nullptr || of == nullptr) {
            return false;
        }
        m_lier->setNumero(QString::fromStdString(of->NumeroOF));
        return true;
    };
    connect(m_planche, &TPlancheWidget::clicDroit, this, [this, versLien](QPoint ou, int, TUnOF* of) {
        if (versLien(of)) {
            return;
        }
        // The menu also has the window as parent, which would keep it until the window dies. The
        // unique_ptr frees it as soon as exec returns, so menus do not pile up with each right
        // click.
        std::unique_ptr<QMenu> menu(m_planche->options().Retassage.active() ? menuRetassage(of) : menuOF(of));
        menu->exec(ou);
    });
    connect(m_attente, &TAttente::clicDroit, this, [this, versLien](QPoint ou, TUnOF* of) {
        if (versLien(of)) {
            return;
        }
        std::unique_ptr<QMenu> menu(menuAttente(of));
        menu->exec(ou);
    });
}

// Adds the tools in the order they appear on the bar. The board and the curve do not exist yet, so
// the handlers reach them through the members when they run, and no handler may be triggered while
// the bar is being built.
void TFormPlanning::construitBarre(QToolBar* barre)
{
    // The actions returned by addWidget are kept, because a tool bar shows or hides a widget it
    // holds through the action and not through the widget itself.
    m_choixAtelier = barre->addWidget(new QLabel(QStringLiteral(" Atelier : "), barre));
    m_ateliers = new QComboBox(barre);
    m_ateliers->setMinimumWidth(180);
    m_actionAteliers = barre->addWidget(m_ateliers);
    barre->addSeparator();
    QAction* valider = barre->addAction(QStringLiteral("Valider"), this, [this] { valide(true); });
    valider->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    valider->setToolTip(QStringLiteral("Quitter le planning en \r\nvalidant les modifications"));
    barre->addAction(QStringLiteral("Annuler"), this, &TFormPlanning::annule)
        ->setToolTip(QStringLiteral("Quitter le planning sans\r\nvalider les modifications"));
    // actualiseLegende enables this action only while the journal holds something. The message
    // answers an undo that still finds nothing to take back.
    m_defaire = barre->addAction(QStringLiteral("Défaire"), this, [this] {
        if (!m_doc.annuleDernier()) {
            message(QStringLiteral("Rien à annuler"));
        }
    });
    m_defaire->setShortcut(QKeySequence::Undo);
    m_defaire->setToolTip(QStringLiteral("Annuler la dernière action"));
    ajoutePeriodes(barre);
    ajouteRechercheFiltre(barre);
    ajouteAffichage(barre);
    barre->addAction(QStringLiteral("Retasser"), this, [this] { retasseTout(true); })
        ->setToolTip(QStringLiteral("Retasser toutes les lignes"));
    ajouteSuivi(barre);
    m_infoBulle = barre->addAction(QStringLiteral("Infos-bulles"));
    m_infoBulle->setCheckable(true);
    // Ticked before the connection is made: the toggled handler writes to m_planche, which
    // construitZones creates only later.
    m_infoBulle->setChecked(true);
    m_infoBulle->setToolTip(QStringLiteral("Afficher automatiquement les infos-bulles"));
    connect(m_infoBulle, &QAction::toggled, this, [this](bool afficher) { m_planche->GestionInfoBulle = afficher; });
    ajouteCourbe(barre);
    barre->addSeparator();
    m_zoomPlus = barre->addAction(QStringLiteral("Zoom +"), this, [this] {
        m_planche->geometrie().zoomAvant();
        m_planche->update();
    });
    m_zoomPlus->setToolTip(QStringLiteral("Zoomer sur le planning"));
    m_zoomMoins = barre->addAction(QStringLiteral("Zoom -"), this, [this] {
        m_planche->geometrie().zoomArriere();
        m_planche->update();
    });
    m_zoomMoins->setToolTip(QStringLiteral("Dézoomer le planning"));
    // Escape gives every order back its colours.
    auto* effacer = new QAction(this);
    effacer->setShortcut(QKeySequence(Qt::Key_Escape));
    // Escape works only while the focus is inside this window, so the client's other windows keep
    // the key for themselves.
    effacer->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(effacer, &QAction::triggered, this, [this] {
        if (!m_doc.texteRecherche().isEmpty()) {
            recherche(QString());
        }
    });
    addAction(effacer);
    barre->addSeparator();
    barre->addAction(QStringLiteral("Imprimer..."), this, &TFormPlanning::apercu)
        ->setToolTip(QStringLiteral("Aperçu du planning avant impression"));
}

// Each entry hands choisitPeriode a code: 1 for automatic, 2 for a week, and the number of days
// plus 2 for one to six days, so four days is code 6. These codes are also what the settings
// store, so they cannot be renumbered freely. Dates chosen by hand are stored as -1 instead.
void TFormPlanning::ajoutePeriodes(QToolBar* barre)
{
    auto* periodes = new QMenu(this);
    periodes->addAction(QStringLiteral("Période automatique"), this, [this] { choisitPeriode(1); });
    periodes->addAction(QStringLiteral("Une semaine"), this, [this] { choisitPeriode(2); });
    // One to six days, under a menu of their own.
    QMenu* jours = periodes->addMenu(QStringLiteral("X jour(s)"));
    for (int n = 1; n <= 6; ++n) {
        jours->addAction(n == 1 ? QStringLiteral("1 jour") : QStringLiteral("%1 jours").arg(n), this,
                         [this, n] { choisitPeriode(n + 2); });
    }
    periodes->addAction(QStringLiteral("Autre période"), this, &TFormPlanning::choisitAutrePeriode);
    QAction* periode = barre->addAction(QStringLiteral("Période"));
    periode->setToolTip(QStringLiteral("Choix de la période \r\nd'affichage des OFs"));
    periode->setMenu(periodes);
    MenuInstantane(barre, periode);
}

void TFormPlanning::choisitAutrePeriode()
{
    QDialog boite(this);
    boite.setWindowTitle(QStringLiteral("Période du planning"));
    auto* d = new QVBoxLayout(&boite);
    d->addWidget(
        new QLabel(QStringLiteral("Choisissez les dates entre lesquels vous voulez afficher les OFs"), &boite));
    auto* formulaire = new QFormLayout;
    auto* debut = new calendriers::TComboDateHeure(&boite);
    auto* fin = new calendriers::TComboDateHeure(&boite);
    // The dialog starts from the dates chosen before when such a period is in use, and otherwise
    // from yesterday to tomorrow: on the 10th it offers the 9th to the 11th. Times start at
    // midnight and are ignored when the answer is read.
    const bool autre = m_doc.periode() == PeriodePlanning::Autre && m_doc.periodeDebut().isValid();
    debut->setDateHeureQt(QDateTime(autre ? m_doc.periodeDebut() : QDate::currentDate().addDays(-1), QTime(0, 0)));
    fin->setDateHeureQt(QDateTime(autre ? m_doc.periodeFin() : QDate::currentDate().addDays(1), QTime(0, 0)));
    formulaire->addRow(QStringLiteral("Date début :"), debut);
    formulaire->addRow(QStringLiteral("Date fin :"), fin);
    d->addLayout(formulaire);
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &boite);
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(boutons, &QDialogButtonBox::accepted, &boite, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, &boite, &QDialog::reject);
    d->addWidget(boutons);
    if (boite.exec() == QDialog::Accepted) {
        choisitDates(debut->dateHeureQt().date(), fin->dateHeureQt().date());
    }
}

void TFormPlanning::ajouteRechercheFiltre(QToolBar* barre)
{
    QAction* chercher = barre->addAction(QStringLiteral("Rechercher"), this, [this] {
        bool ok = false;
        const QString texte = QInputDialog::getText(this, QStringLiteral("Rechercher des OF"),
                                                    QStringLiteral("Numéro d'OF, article ou client :"),
                                                    QLineEdit::Normal, m_doc.texteRecherche(), &ok);
        // The ok flag is tested and not the text, because an empty text confirmed with OK ends the
        // search while Annuler leaves it running.
        if (ok) {
            recherche(texte.trimmed());
        }
    });
    chercher->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    chercher->setToolTip(QStringLiteral("Rechercher des OF"));
    auto* filtres = new QMenu(this);
    filtres->addAction(QStringLiteral("Choix des lignes à afficher (filtre)"), this, [this] { choisitGroupe(); });
    filtres->addAction(QStringLiteral("Choix des lignes une à une"), this, &TFormPlanning::choisitFiltre);
    // Group 0 is the one choisitGroupe offers as Aucun, so this entry amounts to choosing no
    // group.
    filtres->addAction(QStringLiteral("Supprimer le filtre"), this, [this] { m_doc.filtreGroupe(0); });
    QAction* filtre = barre->addAction(QStringLiteral("Filtre"));
    filtre->setMenu(filtres);
    MenuInstantane(barre, filtre);
}

// Lets the planner pick a machine group, stores it for next time and filters the lines by it. It
// returns false on a cancel, and then neither the setting nor the filter has changed. When execute
// is given it replaces the modal exec and answers whether the dialog was accepted.
bool TFormPlanning::choisitGroupe(const std::function<bool(QDialog&)>& execute)
{
    QDialog choix(this);
    choix.setObjectName(QStringLiteral("FormChoixGroupeMachine"));
    choix.setWindowTitle(QStringLiteral("Filtre"));
    auto* d = new QVBoxLayout(&choix);
    d->addWidget(
        new QLabel(QStringLiteral("Afficher uniquement les machines faisant partie du groupe suivant :"), &choix));
    auto* formulaire = new QFormLayout;
    auto* groupes = new QComboBox(&choix);
    groupes->addItem(QStringLiteral("Aucun"), 0);
    for (const auto& [code, libelle] : m_doc.groupes()) {
        groupes->addItem(libelle, code);
    }
    // The last group chosen, the program's own setting.
    const int index = groupes->findData(parametres().LitEntier({}, QStringLiteral("ChoixGroupe"), 0));
    // findData gives -1 when the stored group is not in the list; max then falls back to Aucun at
    // index 0.
    groupes->setCurrentIndex(std::max(0, index));
    formulaire->addRow(QStringLiteral("Groupe :"), groupes);
    d->addLayout(formulaire);
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &choix);
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(boutons, &QDialogButtonBox::accepted, &choix, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, &choix, &QDialog::reject);
    d->addWidget(boutons);
    if (!(execute ? execute(choix) : choix.exec() == QDialog::Accepted)) {
        return false;
    }
    const int groupe = groupes->currentData().toInt();
    parametres().EcritEntier({}, QStringLiteral("ChoixGroupe"), groupe);
    m_doc.filtreGroupe(groupe);
    return true;
}

// Lets the planner tick the lines to show one by one. An empty set stands for no filter, so
// without a filter the list opens fully ticked. Likewise a fully ticked list is handed on as an
// empty set: with five lines, three ticks give a set of three codes and five ticks give the empty
// one.
void TFormPlanning::choisitFiltre()
{
    QDialog choix(this);
    choix.setWindowTitle(QStringLiteral("Choix des lignes à afficher (filtre)"));
    auto* liste = new QListWidget(&choix);
    const QSet<int> filtre = lignesFiltrees();
    for (int i = 0; i < planning().NbLignes(); ++i) {
        const TUneLigne& l = *planning().LigneIndex(i);
        auto* element = new QListWidgetItem(NomLigneAffiche(l), liste);
        element->setData(Qt::UserRole, l.CodePoste);
        element->setCheckState(filtre.isEmpty() || filtre.contains(l.CodePoste) ? Qt::Checked : Qt::Unchecked);
    }
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &choix);
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    QPushButton* aucun = boutons->addButton(QStringLiteral("Supprimer le filtre"), QDialogButtonBox::ResetRole);
    connect(boutons, &QDialogButtonBox::accepted, &choix, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, &choix, &QDialog::reject);
    // A button with the reset role does not close the dialog by itself. Ticking everything and
    // accepting lets the normal path below turn the result into no filter.
    connect(aucun, &QPushButton::clicked, &choix, [&choix, liste] {
        for (int i = 0; i < liste->count(); ++i) {
            liste->item(i)->setCheckState(Qt::Checked);
        }
        choix.accept();
    });
    auto* d = new QVBoxLayout(&choix);
    d->addWidget(liste);
    d->addWidget(boutons);
    if (choix.exec() == QDialog::Accepted) {
        QSet<int> lignes;
        for (int i = 0; i < liste->count(); ++i) {
            if (liste->item(i)->checkState() == Qt::Checked) {
                lignes.insert(liste->item(i)->data(Qt::UserRole).toInt());
            }
        }
        filtreLignes(lignes.size() == liste->count() ? QSet<int>() : lignes);
    }
}

void TFormPlanning::ajouteAffichage(QToolBar* barre)
{
    // What the halves of the bars show, the order of the waiting zone, the lines' height.
    auto* affichage = new QMenu(this);
    // Both halves of the bars offer the same texts. Half 0 writes AffichageSurOFSup and half 1
    // writes AffichageSurOFInf, and the number before each caption is the code the settings store.
    for (int moitie = 0; moitie < 2; ++moitie) {
        QMenu* sous = affichage->addMenu(moitie == 0 ? QStringLiteral("Partie supérieure de l'OF")
                                                     : QStringLiteral("Partie inférieure de l'OF"));
        for (int code = 0; code < kNbTextesBarre; ++code) {
            QAction* a =
                sous->addAction(QString::number(code) + u'=' + LibelleTexteBarre(static_cast<TexteBarre>(code)));
            a->setCheckable(true);
            // Gives a reference to the option, so one function serves both to read it when the
            // menu opens and to write it on a choice. It looks up m_planche at each call because
            // the board does not exist yet here.
            const auto texte = [this, moitie]() -> TexteBarre& {
                return moitie == 0 ? m_planche->options().AffichageSurOFSup : m_planche->options().AffichageSurOFInf;
            };
            // The tick is worked out each time the menu opens, because lisAffichage can change the
            // option without a click here.
            connect(sous, &QMenu::aboutToShow, a,
                    [a, code, texte] { a->setChecked(static_cast<int>(texte()) == code); });
            // It must be triggered and not toggled: the setChecked calls made when the menu opens
            // would otherwise write the option themselves.
            connect(a, &QAction::triggered, this, [this, code, texte] {
                texte() = static_cast<TexteBarre>(code);
                m_planche->update();
            });
        }
    }
    QMenu* tri = affichage->addMenu(QStringLiteral("Tri de la zone attente"));
    const char* const kTris[] = {"Tri sur numéro d'OF", "Tri par référence article", "Tri par quantité"};
    for (int t = 0; t < 3; ++t) {
        tri->addAction(QString::fromUtf8(kTris[t]), this, [this, t] {
            // Setting the order does not sort by itself. lisAffichage can stop there because it
            // runs before the workshop is read, but here the orders are already listed and have to
            // be sorted at once.
            planning().Liste.setTriAttente(t);
            planning().Liste.trieAttente();
            m_attente->update();
        });
    }
    ajouteHauteurs(affichage);
    QAction* calendrier = affichage->addAction(QStringLiteral("Afficher le calendrier"));
    calendrier->setCheckable(true);
    calendrier->setChecked(true);
    connect(calendrier, &QAction::toggled, this, [this](bool afficher) {
        m_planche->options().AfficherCalendrier = afficher;
        m_planche->update();
    });
    QAction* bouton = barre->addAction(QStringLiteral("Affichage"));
    bouton->setMenu(affichage);
    MenuInstantane(barre, bouton);
    ajouteBascules(barre);
}

namespace {

// The line heights of the menu: the tag the settings keep ("HauteurLigne") and
// the minimum height of a line's row.
struct HauteurLigne {
    const char* libelle;
    int tag;
    int pixels;
};
constexpr HauteurLigne kHauteursLigne[] = {
    {"Automatique", 10, 26}, {"Toutes les lignes", 0, 1}, {"1/4 hauteur", -4, 18},
    {"1/3 hauteur", -3, 23}, {"1/2 hauteur", -2, 27},     {"Normal", 1, 30},
    {"2/1 hauteur", 2, 33},  {"3/1 hauteur", 3, 37},      {"4/1 hauteur", 4, 42},
};

}  // namespace

// Applies the row height of a tag from the table and remembers the tag for the menu's tick and the
// settings: tag 2 gives rows of at least 33 pixels. A tag the table does not have, as a stored
// setting might hold, leaves the height as it was.
void TFormPlanning::choisitHauteurLigne(int tag)
{
    for (const HauteurLigne& h : kHauteursLigne) {
        if (h.tag == tag) {
            m_hauteurLigne = tag;
            m_planche->geometrie().HauteurMiniLigne = h.pixels;
            m_planche->actualise();
            return;
        }
    }
}

void TFormPlanning::ajouteHauteurs(QMenu* affichage)
{
    QMenu* hauteurs = affichage->addMenu(QStringLiteral("Hauteur des lignes"));
    // The group makes the entries exclusive, so ticking the height in use clears the tick of the
    // one before.
    auto* groupe = new QActionGroup(hauteurs);
    for (const HauteurLigne& h : kHauteursLigne) {
        QAction* a =
            hauteurs->addAction(QString::fromUtf8(h.libelle), this, [this, t = h.tag] { choisitHauteurLigne(t); });
        a->setCheckable(true);
        a->setData(h.tag);
        groupe->addAction(a);
    }
    // The menu shows the height in use.
    connect(hauteurs, &QMenu::aboutToShow, this, [this, groupe] {
        for (QAction* a : groupe->actions()) {
            a->setChecked(a->data().toInt() == m_hauteurLigne);
        }
    });
}

void TFormPlanning::ajouteBascules(QToolBar* barre)
{
    // Kept in a member so that lisAffichage can set it; the toggled handler below then carries the
    // stored value into the board's options.
    m_ofSurCalendrier = barre->addAction(QStringLiteral("OF sur calendrier"));
    m_ofSurCalendrier->setCheckable(true);
    m_ofSurCalendrier->setChecked(true);
    m_ofSurCalendrier->setToolTip(QStringLiteral("Dessin des OF sur le calendrier"));
    connect(m_ofSurCalendrier, &QAction::toggled, this, [this](bool dessus) {
        m_planche->options().OFSurCalendrier = dessus;
        m_planche->update();
    });
    QAction* liens = barre->addAction(QStringLiteral("Liaisons"));
    liens->setCheckable(true);
    liens->setToolTip(QStringLiteral("Afficher / cacher les liaisons entre les OFs"));
    connect(liens, &QAction::toggled, this, [this](bool afficher) {
        m_planche->options().DessinerLiaison = afficher;
        // The order whose links were being followed is forgotten at each switch, so that none
        // stays marked from before.
        m_planche->options().OFLie = nullptr;
        m_planche->update();
    });
    QAction* vides = barre->addAction(QStringLiteral("Lignes sans OF"));
    vides->setCheckable(true);
    vides->setChecked(true);
    vides->setToolTip(QStringLiteral("Masquer les lignes sans OF"));
    connect(vides, &QAction::toggled, this, [this](bool afficher) {
        m_planche->geometrie().AfficherLigneVide = afficher;
        // The set of rows on show changes here, so the board is worked out again with actualise;
        // update would only ask for a repaint.
        m_planche->actualise();
    });
}

void TFormPlanning::ajouteSuivi(QToolBar* barre)
{
    m_horloge = barre->addAction(QStringLiteral("Suivi auto"));
    m_horloge->setCheckable(true);
    m_horloge->setToolTip(
        QStringLiteral("Raffraichissement automatique\r\nSi sélectionné, il est interdit de déplacer\r\ndes OFs"));
    connect(m_horloge, &QAction::toggled, this, [this](bool suivi) {
        // While the board follows the plant, nothing may be moved.
        const bool actif =
            m_doc.setSuiviAuto(suivi, parametres().LitEntier(kInit, QStringLiteral("FreqRefresh"), 60000));
        // setSuiviAuto answers with the state actually in force, which may not be the one asked
        // for. The button is then put back to it with its signals blocked, or the correction would
        // come through this handler a second time.
        if (actif != suivi) {
            const QSignalBlocker bloque(m_horloge);
            m_horloge->setChecked(actif);
        }
    });
}

void TFormPlanning::ajouteCourbe(QToolBar* barre)
{
    // The curve's menu: from the tool bar and from a right click on the curve.
    auto* courbes = new QMenu(this);
    m_menuCourbe = courbes;
    auto* types = new QActionGroup(courbes);
    const QList<QPair<QString, int>> kCourbes = {{QStringLiteral("Charge du personnel"), 0},
                                                 {QStringLiteral("Charge machines"), 1},
                                                 {QStringLiteral("Charge machines + potentiel"), 2}};
    for (const auto& [libelle, type] : kCourbes) {
        // The type is copied into t because a lambda cannot capture a structured binding directly
        // in C++17.
        QAction* choix = courbes->addAction(libelle, this, [this, t = type] {
            m_courbe->setTypeCourbe(static_cast<TTypeCourbe>(t));
            parametres().EcritEntier(kInit, QStringLiteral("TypeCourbe"), t);
        });
        choix->setCheckable(true);
        choix->setData(type);
        types->addAction(choix);
    }
    courbes->addSeparator();
    QAction* aZero = courbes->addAction(QStringLiteral("Calendrier inactif : 0 pour la charge"));
    aZero->setCheckable(true);
    // The choice is stored at once, and only on a click: setChecked, which the menu calls on
    // opening, does not emit triggered.
    connect(aZero, &QAction::triggered, this, [this](bool zero) {
        m_courbe->courbe().CalendrierAZero = zero;
        m_courbe->update();
        parametres().EcritBooleen(kInit, QStringLiteral("CalendrierAZero"), zero);
    });
    connect(courbes, &QMenu::aboutToShow, this, [this, types, aZero] {
        for (QAction* a : types->actions()) {
            a->setChecked(a->data().toInt() == static_cast<int>(m_courbe->courbe().Type));
        }
        aZero->setChecked(m_courbe->courbe().CalendrierAZero);
    });
    courbes->addSeparator();
    courbes->addAction(QStringLiteral("Afficher / masquer la courbe"), this,
                       [this] { m_courbe->setVisible(!m_courbe->isVisible()); });
    m_exportCourbe = courbes->addAction(QStringLiteral("Exportation"), this, [this] {
        const QString fichier = exporteCourbe();
        // An empty path means that nothing was written, and m_erreurExport then holds the reason.
        // The viewer is started only on a real file.
        if (fichier.isEmpty()) {
            message(QStringLiteral("L'exportation de la courbe a échoué.\r\n") + m_erreurExport);
        } else if (!LanceDetache(QStringLiteral("xdg-open"), {fichier})) {
            // Through our own launcher first: the desktop's would hand the viewer
            // our blocked stop signals.
            QDesktopServices::openUrl(QUrl::fromLocalFile(fichier));
        }
    });
    QAction* bouton = barre->addAction(QStringLiteral("Courbe"));
    bouton->setToolTip(QStringLiteral("Courbe de charge"));
    bouton->setMenu(courbes);
    MenuInstantane(barre, bouton);
}

// Creates the waiting zone, the board and the curve in a splitter, with the status line under
// them. The heights and the curve's type come from the settings here, while the rest of the
// display choices wait for lisAffichage.
void TFormPlanning::construitZones()
{
    auto* separateur = new QSplitter(Qt::Vertical, this);
    separateur->setObjectName(QStringLiteral("SplitterPlanning"));
    // Top to bottom: the waiting zone, the board, the load curve.
    m_planche = new TPlancheWidget(planning(), separateur);
    // The waiting zone scrolls: however many orders wait, each can be reached.
    auto* zoneAttente = new QScrollArea(separateur);
    zoneAttente->setObjectName(QStringLiteral("ZoneAttente"));
    zoneAttente->setWidgetResizable(true);
    zoneAttente->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zoneAttente->setFrameShape(QFrame::NoFrame);
    // The waiting zone and the curve keep a reference to the board, which is why the board is
    // created first. No parent is given because setWidget hands the zone over to the scroll area.
    m_attente = new TAttente(planning(), *m_planche);
    zoneAttente->setWidget(m_attente);
    // Leaves room for one row of waiting orders, however far the splitter is pulled up.
    zoneAttente->setMinimumHeight(TAttente::kHauteurOF + 10);
    m_courbe = new TCourbePlanningKTR(planning(), *m_planche, separateur);
    // Widgets created with the splitter as parent are inserted at once, the board first. Adding
    // them again moves each to the end in turn, which gives the order seen on screen.
    separateur->addWidget(zoneAttente);
    separateur->addWidget(m_planche);
    separateur->addWidget(m_courbe);
    separateur->setStretchFactor(0, 1);
    separateur->setStretchFactor(1, 6);
    separateur->setStretchFactor(2, 2);
    m_zoneAttente = zoneAttente;
    // Stored heights are bounded so that a zone can neither vanish nor fill the window: a waiting
    // zone saved as 5 opens at 24 and one saved as 900 at 400. The splitter then scales the three
    // figures to the space it really has.
    separateur->setSizes(
        {std::clamp(parametres().LitEntier(kInit, QStringLiteral("HauteurAttente"), 3 * TAttente::kHauteurOF), 24, 400),
         500, std::clamp(parametres().LitEntier(kInit, QStringLiteral("HauteurCourbe"), 124), 40, 600)});
    // The number is bounded before the cast, so that a stored 7 becomes 2 and not a curve type
    // that does not exist.
    m_courbe->setTypeCourbe(
        static_cast<TTypeCourbe>(std::clamp(parametres().LitEntier(kInit, QStringLiteral("TypeCourbe"), 1), 0, 2)));
    m_courbe->courbe().CalendrierAZero = parametres().LitBooleen(kInit, QStringLiteral("CalendrierAZero"), false);
    layout()->addWidget(separateur);
    // The cast relies on the constructor, which gives this window a QVBoxLayout before it calls
    // construitZones. The stretch gives spare height to the splitter and none to the rows around
    // it.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(separateur, 1);
    m_statut = new QLabel(this);
    m_statut->setContentsMargins(6, 2, 6, 2);
    layout()->addWidget(m_statut);
}

void TFormPlanning::chargeAteliers()
{
    // The workshops of the board, those of fictitious machines first; only those
    // the user may open ("FormChoixAtelier-n"), and every workshop when allowed.
    QList<QPair<int, QString>> liste;
    try {
        db::Transaction t(m_doc.planningConnexion(), db::Transaction::Acces::Lecture);
        db::Requete r(t, QStringLiteral("SELECT C_ATELIER, LIB_ATELIER FROM SP_LISTE_ATELIER_PLANNING "
                                        "ORDER BY MACHINEFICTIVE DESC, C_ATELIER"));
        r.execute();
        while (r.suivant()) {
            liste.append({r.valeur(0).toInt(), r.valeur(1).toString().trimmed()});
        }
        t.valide();
    } catch (const db::ErreurBase&) {
        // No list: no workshop to offer.
    }
    // Code 0 is added outside the try block, so that it is still put to ateliersPermis when the
    // database list could not be read.
    liste.append({0, QStringLiteral("Tous les ateliers")});
    QList<int> codes;
    for (const auto& [code, libelle] : liste) {
        codes.append(code);
    }
    const QList<int> permis = m_doc.ateliersPermis(codes);
    // The loop goes over the whole list and not over the permitted codes, so that the combo box
    // keeps the order of the query, with the entry for every workshop at the end.
    for (const auto& [code, libelle] : liste) {
        if (permis.contains(code)) {
            m_ateliers->addItem(libelle, code);
        }
    }
    // One workshop: nothing to choose, nothing shown.
    m_actionAteliers->setVisible(m_ateliers->count() > 1);
    m_choixAtelier->setVisible(m_ateliers->count() > 1);
    // activated is emitted only for a choice made by the user. The setCurrentIndex calls in
    // apresChargement and quandAtelierChoisi therefore do not open a workshop again.
    connect(m_ateliers, &QComboBox::activated, this, &TFormPlanning::quandAtelierChoisi);
}

int TFormPlanning::premierAtelier() const
{
    // A real workshop first; every workshop only when nothing else is allowed.
    for (int i = 0; i < m_ateliers->count(); ++i) {
        if (m_ateliers->itemData(i).toInt() > 0) {
            return m_ateliers->itemData(i).toInt();
        }
    }
    // Reached when no entry has a code above 0. It gives the first entry's code, which is 0 when
    // every workshop may be shown, or -1 for an empty list, which ouvrePremierAtelier reports as a
    // lack of rights.
    return m_ateliers->count() > 0 ? m_ateliers->itemData(0).toInt() : -1;
}

bool TFormPlanning::ouvrePremierAtelier()
{
    const int code = premierAtelier();
    if (code < 0) {
        message(QStringLiteral("Aucun atelier ne peut être affiché avec vos droits."));
        return false;
    }
    return ouvreAtelier(code);
}

void TFormPlanning::quandAtelierChoisi(int index)
{
    if (!m_doc.changeAtelier(m_ateliers->itemData(index).toInt())) {
        // The title and the print header follow the combo: put it back.
        m_ateliers->setCurrentIndex(m_ateliers->findData(atelier()));
    }
}

// Opens a workshop with the display settings in place first. The document needs OFSoldeVisible and
// the period before it reads, since changing the former afterwards means reading the board again,
// as appliqueOptions does.
bool TFormPlanning::ouvreAtelier(int code)
{
    // The setting says that ended orders are left out and the field says that they are shown,
    // hence the negation. Without a setting they are left out.
    m_doc.OFSoldeVisible = !parametres().LitBooleen(kInit, QStringLiteral("OFSoldeSupprime"), true);
    if (!m_affichageLu) {
        // The display choices, at the first opening only.
        m_affichageLu = true;
        // Reading these again at a later opening would put the stored choices back over those the
        // planner has made since.
        lisAffichage();
    }
    return m_doc.ouvre(code);
}

Horloge& TFormPlanning::horlogeChargement() { return horloge() != nullptr ? *horloge() : HorlogeSysteme(); }

QList<int> TFormPlanning::ateliersOfferts() const
{
    QList<int> codes;
    for (int i = 0; i < m_ateliers->count(); ++i) {
        codes.append(m_ateliers->itemData(i).toInt());
    }
    return codes;
}

// The document calls this at each step of a load. The window is created at the first step that
// finds the board visible and destroyed at Fermer, so each load starts with a fresh one. A load
// behind a hidden board runs without it, and Fermer then has nothing to free.
void TFormPlanning::progression(EtapeChargement etape, int nb, int max)
{
    // The loading window while a workshop is read (shown only over a visible board).
    if (etape == EtapeChargement::Fermer) {
        m_chargement.reset();
        return;
    }
    if (!m_chargement && isVisible()) {
        m_chargement = std::make_unique<TFormChargePlanning>(horlogeChargement(), this);
        m_chargement->show();
    }
    if (m_chargement) {
        m_chargement->etape(static_cast<int>(etape), nb, max);
    }
}

// Brings the window in line with a workshop that has just been read. The zoom and scroll are noted
// before appliquePeriode, which resets them to 1 and 0, and put back after it. Only the first load
// takes them from the settings, and with no Zoom stored there it stays at zoom 1. distant is true
// when another station's validation caused the reload.
void TFormPlanning::apresChargement(bool distant)
{
    const int code = m_doc.atelier();
    // The team shifts are a workshop's own: no export over all of them.
    m_exportCourbe->setEnabled(code > 0);
    m_ateliers->setCurrentIndex(m_ateliers->findData(code));
    GeometriePlanche& geo = m_planche->geometrie();
    const int zoom = geo.Zoom;
    const int scroll = geo.PosScrollBarHor;
    const bool premiere = !m_dejaAffichee;
    m_dejaAffichee = true;
    appliquePeriode();
    if (!premiere) {
        // A reload (cancel, refresh, another station's validation) keeps the planner's view.
        geo.setZoom(zoom);
        // The scroll comes after the zoom because a scroll position is counted at the zoom in
        // force; zoomeSur works in the same order.
        geo.setScroll(scroll);
    } else if (parametres().existe(kInit, QStringLiteral("Zoom"))) {
        geo.setZoom(parametres().LitEntier(kInit, QStringLiteral("Zoom"), 1));
        geo.setScroll(parametres().LitEntier(kInit, QStringLiteral("PositionScrollBarHor"), 0));
    }
    m_planche->actualise();
    actualiseLegende();
    if (distant) {
        avisRechargement();
    }
    // The flag is cleared as it is read, so that a later reload does not start the following again
    // after the planner has switched it off.
    if (std::exchange(m_suiviAuDemarrage, false)) {
        // Left following the plant: it follows again (queued: this load is not over).
        QTimer::singleShot(0, this, [this] { m_horloge->setChecked(true); });
    }
}

// Gives the two counts and then at most one state, with simulation before unsaved moves and those
// before a lock held elsewhere. Three planned orders and none waiting read "3 OFs planifiés /
// Aucun OF en attente", and a simulation with moves in it shows only Simulation. The colours rely
// on the label accepting rich text.
QString TFormPlanning::texteLegende() const
{
    const int planifies = m_doc.nbPlanifies();
    const int attente = m_doc.nbAttente();
    QString texte = planifies == 0   ? QStringLiteral("Aucun OF planifié")
                    : planifies == 1 ? QStringLiteral("1 OF planifié")
                                     : QStringLiteral("%1 OFs planifiés").arg(planifies);
    texte += QStringLiteral(" / ");
    texte += attente == 0   ? QStringLiteral("Aucun OF en attente")
             : attente == 1 ? QStringLiteral("1 OF à planifier")
                            : QStringLiteral("%1 OFs à planifier").arg(attente);
    if (m_doc.simulation()) {
        texte += QStringLiteral(" / <font color=\"green\">Simulation</font>");
    } else if (modifie()) {
        texte += QStringLiteral(" / <font color=\"red\">planning modifié</font>");
    } else if (!m_doc.texteVerrouAutrePoste().isEmpty()) {
        texte += QStringLiteral(" / <font color=\"blue\">planification sur un autre poste</font>");
    }
    return texte;
}

// The title takes the workshop's name from the combo box, so the combo box must already show the
// open workshop; apresChargement sets it before calling here.
void TFormPlanning::actualiseLegende()
{
    m_legende->setText(texteLegende());
    setWindowTitle(
        QStringLiteral("Planning - %1 - %2 OFs plannifiés").arg(m_ateliers->currentText()).arg(m_doc.nbPlanifies()));
    m_defaire->setEnabled(!planning().Journal.vide());
}

void TFormPlanning::avisRechargement()
{
    auto* avis = new QLabel(QStringLiteral("<b>Le planning à été modifié sur un autre poste</b><br>Il a été rechargé"),
                            this, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    avis->setObjectName(QStringLiteral("FormPlanningModifie"));
    avis->setAttribute(Qt::WA_DeleteOnClose);
    avis->setMargin(16);
    avis->setStyleSheet(QStringLiteral("QLabel { background: #fff8d0; border: 1px solid #808080; }"));
    // The size has to be settled before the move, which centres the notice by taking off half its
    // width and half its height.
    avis->adjustSize();
    avis->move(mapToGlobal(rect().center()) - QPoint(avis->width() / 2, avis->height() / 2));
    avis->show();
    QApplication::beep();
    // The label is the timer's context object, so nothing runs if the notice is already gone.
    // Closing it also deletes it, through WA_DeleteOnClose.
    QTimer::singleShot(2500, avis, &QWidget::close);
}

// Builds the right-click menu for the board. of is null when no order was hit: the order's entries
// are then greyed, and the two about empty lines still work. The caller frees the menu. The
// enabled states are fixed now, while the actions look the order up again when chosen.
QMenu* TFormPlanning::menuOF(TUnOF* of)
{
    auto* menu = new QMenu(this);
    // A simulation lifts the read-only state for the entries below, so orders can be tried out on
    // a board that may not otherwise be changed.
    const bool lecture = planning().LectureSeule && !planning().Simulation;
    // The order is found again by its key when chosen: a reload while the menu is
    // open replaces every order.
    const int cle = of != nullptr ? of->CleOF : 0;
    const auto choisi = [this, cle] { return dynamic_cast<TUnOfKTR*>(planning().Liste.ParCle(cle)); };
    // The null test comes first, so that the entries below can write ouvert and then read the
    // order without testing it again. States from 5 up count as closed, as in detailOF.
    const bool ouvert = of != nullptr && !lecture && of->etat() < 5;
    const bool sousTraitance = planning().TypeAtelier == TTypeAtelier::taSsT;
    const auto* ktr = dynamic_cast<const TUnOfKTR*>(of);
    // The order's state must be below 2, except in a workshop of type taSsT, where the state does
    // not matter.
    menu->addAction(QStringLiteral("Modifier l'OF"), this, [this, cle] { modifieOF(cle); })
        ->setEnabled(of != nullptr && !lecture && (of->etat() < 2 || sousTraitance));
    menu->addAction(QStringLiteral("Détail de l'OF"), this, [this, cle] { detailOF(planning().Liste.ParCle(cle)); })
        ->setEnabled(ouvert && peutMontrerDetail());
    QAction* deplanifier = menu->addAction(QStringLiteral("Déplanifier l'OF"), this, [this, choisi] {
        TUnOfKTR* o = choisi();
        // Line -1 sends the order to the waiting zone, after the same permission as the start of a
        // move. Planifie is called directly and not through the document's modifie, so the
        // document has to be told with apresChangement, and only if the move took place.
        if (o != nullptr && planning().PeutCommencerDeplacement(*o) &&
            planning().Planifie(o, -1, 0) == ResultatPlanif::Planifie) {
            m_doc.apresChangement();
        }
    });
    deplanifier->setEnabled(of != nullptr && !lecture && of->CodeLigne >= 0 && !of->Verrouille());
    QAction* zoom = menu->addAction(QStringLiteral("Zoomer sur l'OF"), this, [this, choisi] {
        if (TUnOfKTR* o = choisi(); o != nullptr && o->CodeLigne >= 0) {
            zoomeSur(*o);
        }
    });
    zoom->setEnabled(of != nullptr && of->CodeLigne >= 0);
    const bool verrouille = ktr != nullptr && ktr->VerrouillageManuel;
    menu->addAction(verrouille ? QStringLiteral("Déverrouiller l'OF") : QStringLiteral("Verrouiller l'OF"), this,
                    [this, choisi] {
                        // The function returns whether the order was still there, so that a key
                        // that has gone does not count as a change.
                        m_doc.modifie([choisi](TPlanningKTR& p) {
                            TUnOfKTR* o = choisi();
                            if (o != nullptr) {
                                p.BasculeVerrouillage(*o);
                            }
                            return o != nullptr;
                        });
                    })
        ->setEnabled(ouvert && of->CodeLigne >= 0);
    menu->addAction(QStringLiteral("Retasser sur le précédent"), this,
                    [this, choisi] { retasseSurPrecedent(choisi()); })
        ->setEnabled(ouvert && of->Retassable() && of->CodeLigne >= 0);
    menu->addAction(QStringLiteral("Retasser un groupe d'OFs"), this,
                    [this, choisi] {
                        TUnOfKTR* o = choisi();
                        // The lock is asked for when the group is begun, so that the planner does
                        // not choose a whole group only to be refused at the end. The key is
                        // looked up again because the board may have been read meanwhile.
                        if (o != nullptr && o->CodeLigne > 0 && m_doc.demandeVerrou()) {
                            m_planche->options().Retassage = TPlanningKTR::DebutRetassage(*o);
                            m_planche->actualise();
                        }
                    })
        ->setEnabled(ouvert && of->Retassable() && of->CodeLigne > 0);
    // A waiting order has no line, so ligneOF is null and the order can be split. On a line the
    // split is offered only if PosteManuel is not set there.
    const auto* ligneOF = of != nullptr ? dynamic_cast<const TUneLigneKTR*>(planning().Ligne(of->CodeLigne)) : nullptr;
    menu->addAction(QStringLiteral("Scinder l'OF"), this, [this, cle] { scindeOF(cle); })
        ->setEnabled(ktr != nullptr && !lecture && !ktr->Essai && (ligneOF == nullptr || !ligneOF->PosteManuel));
    menu->addSeparator();
    // The entry speaks of hiding while the geometry keeps whether empty lines are shown, hence the
    // negation here and in the tick below.
    QAction* vides = menu->addAction(QStringLiteral("Masquer les lignes sans OF"), this, [this](bool masquer) {
        m_planche->geometrie().AfficherLigneVide = !masquer;
        m_planche->actualise();
    });
    vides->setCheckable(true);
    vides->setChecked(!m_planche->geometrie().AfficherLigneVide);
    menu->addAction(QStringLiteral("Afficher toutes les lignes"), this, [this] {
        m_planche->geometrie().AfficherLigneVide = true;
        m_planche->actualise();
    });
    return menu;
}

QMenu* TFormPlanning::menuRetassage(TUnOF* of)
{
    auto* menu = new QMenu(this);
    const TPlanningKTR::PlageRetassage& plage = m_planche->options().Retassage;
    menu->addAction(QStringLiteral("Annuler le retassement"), this, [this] {
        m_planche->options().Retassage = {};
        m_planche->actualise();
    });
    // An order on another line than the group's cannot end the group. Key 0 then makes
    // retasseGroupe keep the range as the selection left it.
    const int cle = of != nullptr && of->CodeLigne == plage.ligne ? of->CleOF : 0;
    menu->addAction(QStringLiteral("Retasser jusqu'a l'OF sélectionné"), this, [this, cle] { retasseGroupe(cle); });
    return menu;
}

// Closes up the chosen group on its anchor and returns how many orders moved. The result is 0 when
// the anchor has left its line, the group holds fewer than two orders or the planner says no. The
// range is copied first, because the selection on the board is cleared before the question
// appears.
int TFormPlanning::retasseGroupe(int jusqua)
{
    TPlanningKTR::PlageRetassage plage = m_planche->options().Retassage;
    // The order clicked belongs to the group, however far the mouse went.
    if (const TUnOF* dernier = jusqua != 0 ? planning().Liste.ParCle(jusqua) : nullptr) {
        // The end is pushed just past the start of the clicked order, so that this order falls
        // inside the range. Dates count in days, so the margin of 1e-6 is less than a tenth of a
        // second.
        plage.fin = std::max(plage.fin, dernier->DebutOF() + 1e-6);
    }
    const TUnOF* ancre = planning().Liste.ParCle(plage.cleAncre);
    m_planche->options().Retassage = {};
    m_planche->actualise();
    // The anchor moved off its line meanwhile (an undo): no group is left.
    if (ancre == nullptr || ancre->CodeLigne != plage.ligne) {
        return 0;
    }
    const std::vector<TUnOfKTR*> groupe = planning().GroupeRetassage(plage);
    if (groupe.size() < 2) {
        return 0;
    }
    const QString numeroAncre = QString::fromStdString(ancre->NumeroOF);
    // Used for a group of two only: the one that is not the anchor, whichever of the two comes
    // first.
    const TUnOfKTR* seul = groupe[0] == ancre ? groupe[1] : groupe[0];
    // The anchor stays where it is, so it is left out of the count: a group of four asks about
    // three orders.
    const QString texte =
        groupe.size() == 2
            ? QStringLiteral("Retasser l'OF %1 sur l'OF %2 ?").arg(QString::fromStdString(seul->NumeroOF), numeroAncre)
            : QStringLiteral("Retasser les %1 au plus tôt sur l'OF %2 ?").arg(groupe.size() - 1).arg(numeroAncre);
    if (!question(texte)) {
        return 0;
    }
    int deplaces = 0;
    m_doc.modifie([&](TPlanningKTR& p) {
        deplaces = p.RetasseGroupe(plage);
        return deplaces > 0;
    });
    return deplaces;
}

// Takes in a changed calendar by closing the document and opening the same workshop again, and
// returns true only if that was done. With unsaved moves or a simulation nothing is read, because
// the reload would lose them; the planner is told to reopen the board instead.
bool TFormPlanning::calendriersModifies()
{
    if (!isVisible() || !m_doc.actif()) {
        return false;  // read at its next opening
    }
    if (m_doc.modifie() || m_doc.simulation()) {
        message(msg("[cale04]Fermez et ré-ouvrez le planning pour prendre en compte le nouveau calendrier."));
        return false;
    }
    // Noted before desactive, so that the reopening does not depend on what the document keeps
    // once it is released.
    const int atelier = m_doc.atelier();
    return m_doc.desactive() && ouvreAtelier(atelier);
}

// Two things are needed: the function that opens the order window, and the user's right to that
// window. The menus use the answer to grey their entry, and detailOF uses it to refuse.
bool TFormPlanning::peutMontrerDetail() const
{
    return montreDetail != nullptr && m_dm.peutUtiliser(QString::fromLatin1(TFormOFs::kNom));
}

bool TFormPlanning::peutMontrerReservation() const
{
    return montreReservation != nullptr && m_dm.peutUtiliser(QStringLiteral("FormOFEssai"));
}

// Shows the record behind an order: one marked Essai goes to montreReservation along with the
// workshop, any other to montreDetail. Refusals are answered by a beep, because a double click
// arrives here without passing a greyed menu entry. A part with key -3 and CleBase 0 opens the
// order named by its CleOFReel.
void TFormPlanning::detailOF(TUnOF* of)
{
    if (of == nullptr) {
        return;
    }
    const auto* ktr = dynamic_cast<const TUnOfKTR*>(of);
    if (ktr != nullptr && ktr->Essai) {
        if (of->etat() >= 5 || !peutMontrerReservation()) {
            QApplication::beep();
            return;
        }
        montreReservation(m_doc.atelier(), of->CleOF);
        return;
    }
    // A closed order has nothing left to change.
    if (of->etat() >= 5 || !peutMontrerDetail()) {
        QApplication::beep();
        return;
    }
    // A part not written yet has no record: the order it was split from is shown.
    montreDetail(ktr != nullptr && ktr->CleOF < 0 && ktr->CleBase <= 0 ? ktr->CleOFReel : of->CleOF);
}

// Shares an order's quantity between itself and up to two parts. From 100, 0, 0 the dialog may
// come back with 60, 40, 0, and those three figures go to Scinde. It returns Rejected when the
// order is gone, the lock is refused or the change is not made. execute replaces the modal exec
// when given.
int TFormPlanning::scindeOF(int cleOF, const std::function<int(TFormScinder&)>& execute)
{
    auto* of = dynamic_cast<TUnOfKTR*>(planning().Liste.ParCle(cleOF));
    if (of == nullptr) {
        return QDialog::Rejected;
    }
    // A negative key is a part that has not been written yet. Splitting goes through the order it
    // came from, from which all the parts are reached.
    if (of->CleOF < 0) {
        message(QStringLiteral("Utilisez l'OF d'origine"));
        return QDialog::Rejected;
    }
    if (!m_doc.demandeVerrou()) {
        return QDialog::Rejected;
    }
    const TPlanningKTR::Parties parties = planning().PartiesDe(*of);
    const auto quantite = [](const TUnOfKTR* o) {
        return o != nullptr ? static_cast<int>(std::lround(o->m_quantite)) : 0;
    };
    const QuantitesScission avant = {quantite(of), quantite(parties.a1), quantite(parties.a2)};
    // A part may be taken back while its state is below 2. One that does not exist yet counts as
    // removable, which leaves its quantity free.
    const PartiesRetirables retirables = {parties.a1 == nullptr || parties.a1->etat() < 2,
                                          parties.a2 == nullptr || parties.a2->etat() < 2};
    TFormScinder dialogue(QString::fromStdString(of->NumeroOF), avant, retirables,
                          ArticleEnPieces(QString::fromStdString(of->IDProduit)), *m_interface, this);
    const int resultat = execute ? execute(dialogue) : dialogue.exec();
    if (resultat != QDialog::Accepted) {
        return resultat;
    }
    const QuantitesScission q = dialogue.quantites();
    // Accepted with the same figures: the plan is not touched, so it is not marked as modified for
    // nothing.
    if (q == avant) {
        return resultat;
    }
    // The order is looked up again by its key because the board may have been reloaded while the
    // dialog was open; of must not be used from the dialog on.
    const bool fait = m_doc.modifie([cleOF, q](TPlanningKTR& p) {
        auto* o = dynamic_cast<TUnOfKTR*>(p.Liste.ParCle(cleOF));
        if (o == nullptr) {
            return false;
        }
        p.Scinde(*o, q[0], q[1], q[2]);
        return true;
    });
    return fait ? resultat : QDialog::Rejected;
}

TFormLier* TFormPlanning::dialogueLien() const { return m_lier; }

// Opens the dialog that names the order to make before this one. It is shown without blocking, so
// that the planner can right-click that order on the board, which relieDocument turns into its
// number. A link dialog already open is closed first. The result is null when the order is unknown
// or the lock is refused.
TFormLier* TFormPlanning::lieOF(int cleOF)
{
    auto* of = dynamic_cast<TUnOfKTR*>(planning().Liste.ParCle(cleOF));
    if (of == nullptr || !m_doc.demandeVerrou()) {
        return nullptr;
    }
    if (m_lier != nullptr) {
        m_lier->close();
    }
    // The dialog calls this after lieOF has returned, so it keeps the key and not the order. It
    // gives back the reason for a refusal, or an empty text.
    const auto lie = [this, cleOF](const QString& texte) {
        QString refus;
        m_doc.modifie([&](TPlanningKTR& p) {
            auto* o = dynamic_cast<TUnOfKTR*>(p.Liste.ParCle(cleOF));
            if (o == nullptr) {
                refus = QStringLiteral("L'OF spécifié n'existe pas");
                return false;
            }
            const int avant = o->CleOFPere;
            refus = QString::fromStdString(p.Lie(*o, texte.toStdString()));
            // The change is judged by the key of the preceding order and not by the refusal text,
            // so naming the same order again does not mark the plan as modified.
            return o->CleOFPere != avant;
        });
        return refus;
    };
    m_lier = new TFormLier(QString::fromStdString(of->NumeroOF), QString::fromStdString(planning().TexteLien(*of)), lie,
                           *m_interface, this);
    m_lier->show();
    return m_lier;
}

// Gathers what the modification dialog needs besides the order itself. The functions inside keep
// the key and the line code by value, because they run while the dialog is open and of may have
// been replaced by then. A waiting order has no line, so it gets the waiting zone's name and is
// not subcontracted.
TFormModifOF::Contexte TFormPlanning::contexteModification(const TUnOfKTR& of)
{
    const int code = of.CodeLigne;
    const int cleOF = of.CleOF;
    auto* ligne = code >= 0 ? dynamic_cast<TUneLigneKTR*>(planning().Ligne(code)) : nullptr;
    TFormModifOF::Contexte contexte;
    contexte.libelleLigne =
        ligne != nullptr ? QString::fromStdString(ligne->NomAffiche()) : QStringLiteral("Zone d'attente");
    contexte.sousTraitant = ligne != nullptr && ligne->SousTraitance;
    // Tells the dialog whether some other order on the same line is already in progress. The order
    // being edited is skipped by its key, so its own state does not count against it.
    contexte.autreEnCours = [this, code, cleOF] {
        TListeOF& liste = planning().Liste;
        for (std::size_t i = 0; i < liste.NbTotal(); ++i) {
            const auto* o = dynamic_cast<const TUnOF*>(liste.Total(i));
            if (o != nullptr && o->CleOF != cleOF && o->CodeLigne == code && o->EtatOF == TEtatOF::eoEnCours) {
                return true;
            }
        }
        return false;
    };
    contexte.maintenant = [this] { return m_doc.maintenant ? m_doc.maintenant() : planning().Maintenant; };
    contexte.parametres = &parametres();
    return contexte;
}

void TFormPlanning::avertitPrecedence(TUnOfKTR& of)
{
    const std::string avertissement = planning().AvertissementPrecedence(of);
    if (!avertissement.empty()) {
        message(QString::fromStdString(avertissement));
    }
}

// The engine calls this after putting an order on a line. It decides now whether to open the rate
// dialog and whether to warn, but does both later. Where no one can answer a dialog, it is opened
// only if apresDepot stands in for it. Orders marked Essai get no dialog but can still give a
// warning.
void TFormPlanning::apresPlanification(TUnOF& of, int ancienne, ActionPlanif& /*action*/)
{
    auto* ktr = dynamic_cast<TUnOfKTR*>(&of);
    if (ktr == nullptr || of.CodeLigne <= 0) {
        return;
    }
    const bool genre = ktr->TypeOF <= 2 || ktr->TypeOF == 4 || ktr->TypeOF == 5;
    // This reads the keyboard as it is now; keyboardModifiers would give the state at the last
    // event handled, which a drag can leave behind.
    const bool shift = (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
    // The planner checks the order's rate on its line (Shift drops without
    // asking), and hears of an order put before the one it must follow. Both
    // once the move is over: the board is mid-drag and the engine mid-move here.
    const bool dialogue = !ktr->Essai && genre && !shift && (apresDepot || affichageInteractif());
    const QString avertissement = QString::fromStdString(planning().AvertissementPrecedence(*ktr));
    if (!dialogue && avertissement.isEmpty()) {
        return;
    }
    // Only the key and plain values are captured, because the order behind the reference may be
    // gone when the queued call runs. With this as context the call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this, cle = of.CleOF, autreLigne = ancienne != of.CodeLigne, dialogue, avertissement] {
        if (dialogue) {
            modifieApresDepot(cle, autreLigne);
        }
        if (!avertissement.isEmpty()) {
            message(avertissement);
        }
    });
}

// Offers the modification dialog for an order that was just dropped. Moved with a coefficient of
// 1.0 to a line whose own is 1.2, the order is shown with 1.2, and a cancel still gives it 1.2.
// Dropped again on the same line, it is left unchanged by a cancel.
void TFormPlanning::modifieApresDepot(int cleOF, bool autreLigne)
{
    auto* of = dynamic_cast<TUnOfKTR*>(planning().Liste.ParCle(cleOF));
    if (of == nullptr || of->CodeLigne <= 0) {
        return;  // read again or moved meanwhile
    }
    // On another line, the order takes that line's coefficient first.
    double coefficient = of->CoeffCadence;
    // A line whose coefficient is 0 or less has none to give, and the order then keeps its own.
    if (const auto* ligne = dynamic_cast<const TUneLigneKTR*>(planning().Ligne(of->CodeLigne));
        autreLigne && ligne != nullptr && ligne->CoeffCadenceLigne > 0) {
        coefficient = ligne->CoeffCadenceLigne;
    }
    // avant keeps the order as it was and copie is the one the dialog edits. AppliqueModification
    // receives both, so that only the differences reach the order, including the line's
    // coefficient set just below.
    const TUnOfKTR avant = *of;
    TUnOfKTR copie = *of;
    copie.CoeffCadence = coefficient;
    TFormModifOF dialogue(copie, contexteModification(*of), m_dm.connexion(), *m_interface, this);
    const int resultat = apresDepot ? apresDepot(dialogue) : dialogue.exec();
    if (resultat == TFormModifOF::Detail) {
        // There is no return here: even when the planner leaves for the detail window, the line's
        // coefficient may still have to be applied below.
        detailOF(planning().Liste.ParCle(cleOF));
    }
    const bool modifie = resultat == TFormModifOF::Modifie;
    if (!modifie && coefficient == avant.CoeffCadence) {
        return;
    }
    // Found again by its key: a reload while the dialog was open replaced every order.
    m_doc.modifie([&](TPlanningKTR& p) {
        auto* o = dynamic_cast<TUnOfKTR*>(p.Liste.ParCle(cleOF));
        if (o == nullptr) {
            return false;
        }
        if (modifie) {
            AppliqueModification(*o, avant, copie);
        } else {
            o->CoeffCadence = coefficient;
        }
        if (TUneLigne* l = o->CodeLigne > 0 ? p.Ligne(o->CodeLigne) : nullptr) {
            // A new rate changes how long the order takes, so its line is worked out again. An
            // order that went back to the waiting zone meanwhile has no line to resolve.
            p.ResoutLigne(*l, false);
        }
        return true;
    });
}

// Opens the modification dialog for an order and carries its changes into the plan. It returns the
// dialog's result, or Annule when the order is unknown, has a negative key, the lock is refused or
// the change could not be made. execute replaces the modal exec when given.
int TFormPlanning::modifieOF(int cleOF, const std::function<int(TFormModifOF&)>& execute)
{
    auto* of = dynamic_cast<TUnOfKTR*>(planning().Liste.ParCle(cleOF));
    if (of == nullptr) {
        return TFormModifOF::Annule;
    }
    const TFormModifOF::Contexte contexte = contexteModification(*of);
    if (cleOF < 0) {
        message(QStringLiteral("Cet OF ne peut pas être modifié"));
        return TFormModifOF::Annule;
    }
    // The planning permission first: what the planner types is never refused afterwards.
    if (!(planning().LectureSeule && !planning().Simulation) && !m_doc.demandeVerrou()) {
        return TFormModifOF::Annule;
    }
    // The dialog works on a copy: a cancel changes nothing, and only what it
    // changed is given to the order (which a reload may have replaced meanwhile).
    const TUnOfKTR avant = *of;
    TUnOfKTR copie = *of;
    InterfacePlanche interface(*this);
    TFormModifOF dialogue(copie, contexte, m_dm.connexion(), interface, this);
    const int resultat = execute ? execute(dialogue) : dialogue.exec();
    // Going to the detail window ends the modification: the copy is dropped and the order keeps
    // its values.
    if (resultat == TFormModifOF::Detail) {
        detailOF(planning().Liste.ParCle(cleOF));
        return resultat;
    }
    if (resultat != TFormModifOF::Modifie) {
        return resultat;
    }
    const bool fait = m_doc.modifie([cleOF, &avant, &copie](TPlanningKTR& p) {
        auto* o = dynamic_cast<TUnOfKTR*>(p.Liste.ParCle(cleOF));
        if (o == nullptr) {
            return false;
        }
        AppliqueModification(*o, avant, copie);
        if (TUneLigne* l = o->CodeLigne >= 0 ? p.Ligne(o->CodeLigne) : nullptr) {
            p.ResoutLigne(*l, false);  // the order's new rate or dates: its line again
        }
        return true;
    });
    // An accepted dialog whose change did not go through is reported as Annule, so that the caller
    // does not believe the order was altered.
    return fait ? resultat : TFormModifOF::Annule;
}

// Builds the right-click menu for the waiting zone; the caller frees it. With no order under the
// mouse the entries are greyed. An order marked Essai gets another caption and another right for
// its detail, and it can be neither linked nor unlinked.
QMenu* TFormPlanning::menuAttente(TUnOF* of)
{
    auto* menu = new QMenu(this);
    const int cle = of != nullptr ? of->CleOF : 0;
    const auto* ktr = dynamic_cast<const TUnOfKTR*>(of);
    const bool essai = ktr != nullptr && ktr->Essai;
    const bool lecture = planning().LectureSeule && !planning().Simulation;
    menu->addAction(essai ? QStringLiteral("Détail de la réservation") : QStringLiteral("Détail de l'OF"), this,
                    [this, cle] { detailOF(planning().Liste.ParCle(cle)); })
        ->setEnabled(of != nullptr && of->etat() < 5 && (essai ? peutMontrerReservation() : peutMontrerDetail()));
    menu->addAction(QStringLiteral("Définir l'OF à fabriquer AVANT cet OF"), this, [this, cle] { lieOF(cle); })
        ->setEnabled(ktr != nullptr && !essai && !lecture);
    QString libelle = QStringLiteral("Supprimer la liaison");
    if (ktr != nullptr && ktr->CleOFPere != 0) {
        // The number is added only when the linked order is on this board, as in "Supprimer la
        // liaison (1234)". Otherwise the plain caption stays and the link can still be removed.
        if (const TUnOF* pere = planning().Liste.ParCle(ktr->CleOFPere)) {
            libelle += QStringLiteral(" (") + QString::fromStdString(pere->NumeroOF) + u')';
        }
    }
    menu->addAction(libelle, this,
                    [this, cle] {
                        m_doc.modifie([cle](TPlanningKTR& p) {
                            auto* o = dynamic_cast<TUnOfKTR*>(p.Liste.ParCle(cle));
                            // A CleOFPere of 0 means that there is no link. A link already removed
                            // while the menu was open gives false, so the plan does not count as
                            // changed.
                            if (o == nullptr || o->CleOFPere == 0) {
                                return false;
                            }
                            o->CleOFPere = 0;
                            return true;
                        });
                    })
        ->setEnabled(ktr != nullptr && !ktr->Essai && !(planning().LectureSeule && !planning().Simulation) &&
                     ktr->CleOFPere != 0);
    return menu;
}

void TFormPlanning::retasseSurPrecedent(TUnOfKTR* of)
{
    if (of == nullptr) {
        return;
    }
    // The key and the text are taken from the order before the question is put. A reload may
    // replace the order while the planner thinks, so of is not used after that.
    const int cle = of->CleOF;
    const QString texte = QStringLiteral("Etes vous sûr de vouloir retasser l'OF %1 sur son précédent ?")
                              .arg(QString::fromStdString(of->NumeroOF));
    // The permission first, then the question: a station that may not plan is not asked.
    if (!m_doc.demandeVerrou() || !question(texte)) {
        return;
    }
    m_doc.modifie([cle](TPlanningKTR& p) {
        TUnOF* o = p.Liste.ParCle(cle);
        return o != nullptr && p.RetasseSurPrecedent(*o);
    });
}

void TFormPlanning::zoomeSur(const TUnOF& of)
{
    GeometriePlanche& g = m_planche->geometrie();
    // The zoom comes first because duree and largeurGraphique are read at the new zoom. With the
    // order's middle 10 days after the start of the period, 4 days on view and a graph 800 wide,
    // the scroll is (10 - 2) * 800 / 4 = 1600, which centres the order.
    g.zoomAvant();
    const double milieu = (of.DebutOF() + of.FinOF()) / 2;
    g.setScroll(
        static_cast<int>(std::lround((milieu - g.duree() / 2 - g.PlageDebut) * g.largeurGraphique() / g.duree())));
    m_planche->update();
}

void TFormPlanning::choisitPeriode(int periode)
{
    parametres().EcritEntier(kInit, QStringLiteral("Periode"), periode);
    m_doc.choisitPeriode(PeriodeDepuisCode(periode));
}

// The dates are stored as the document holds them after the choice and not as they were passed in,
// so the settings match what is shown. Code -1 marks dates chosen by hand, for which lisAffichage
// reads the two date keys.
void TFormPlanning::choisitDates(const QDate& debut, const QDate& fin)
{
    m_doc.choisitDates(debut, fin);
    parametres().EcritEntier(kInit, QStringLiteral("Periode"), -1);
    parametres().EcritDate(kInit, QStringLiteral("PeriodeDebut"), m_doc.periodeDebut());
    parametres().EcritDate(kInit, QStringLiteral("PeriodeFin"), m_doc.periodeFin());
}

// Copies the document's range into the board and goes back to zoom 1 and scroll 0, since the old
// position means nothing on another range. It does not redraw: its callers follow it with
// actualise.
void TFormPlanning::appliquePeriode()
{
    GeometriePlanche& g = m_planche->geometrie();
    const auto [debut, fin] = m_doc.plage();
    g.PlageDebut = debut;
    g.PlageFin = fin;
    g.Zoom = 1;
    g.PosScrollBarHor = 0;
}

// On a read-only board it returns false before any question is put. demander false skips the
// question, for a caller that already has the answer.
bool TFormPlanning::retasseTout(bool demander)
{
    if (planning().LectureSeule ||
        (demander && !question(QStringLiteral("Retasser tous les OFs sur les lignes visibles ?")))) {
        return false;
    }
    return m_doc.retasseTout();
}

// Reads back what ecritAffichage stored, with the same keys. Tooltips and orders over the calendar
// go through their buttons, whose handlers pass the value on; the others are set directly. The
// zoom and scroll are left to apresChargement, because appliquePeriode would reset them after
// this.
void TFormPlanning::lisAffichage()
{
    TParametres& p = parametres();
    GeometriePlanche& g = m_planche->geometrie();
    OptionsPlanche& o = m_planche->options();
    g.AfficherLigneVide = p.LitBooleen(kInit, QStringLiteral("AfficherLigneVide"), g.AfficherLigneVide);
    o.AfficherCalendrier = p.LitBooleen(kInit, QStringLiteral("AfficherCalendrier"), true);
    o.DessinerLiaison = p.LitBooleen(kInit, QStringLiteral("Liaison"), false);
    o.AffichageSurOFSup = TexteBarreDepuisCode(p.LitEntier(kInit, QStringLiteral("AffichageSup"), 1));
    o.AffichageSurOFInf = TexteBarreDepuisCode(p.LitEntier(kInit, QStringLiteral("AffichageInf"), 2));
    planning().Liste.setTriAttente(std::clamp(p.LitEntier(kInit, QStringLiteral("TriAttente"), 0), 0, 2));
    m_infoBulle->setChecked(p.LitBooleen(kInit, QStringLiteral("InfoBulle"), true));
    m_ofSurCalendrier->setChecked(p.LitBooleen(kInit, QStringLiteral("OFSurCalendrier"), true));
    choisitHauteurLigne(p.LitEntier(kInit, QStringLiteral("HauteurLigne"), 10));
    // This is only noted here: the following needs a workshop that has been read, so
    // apresChargement starts it.
    m_suiviAuDemarrage = p.LitBooleen(kInit, QStringLiteral("Horloge"), false);
    const PeriodePlanning periode = PeriodeDepuisCode(p.LitEntier(kInit, QStringLiteral("Periode"), 1));
    if (periode == PeriodePlanning::Autre) {
        m_doc.choisitDates(p.LitDate(kInit, QStringLiteral("PeriodeDebut"), QDate::currentDate().addDays(-1)),
                           p.LitDate(kInit, QStringLiteral("PeriodeFin"), QDate::currentDate().addDays(1)));
    } else {
        m_doc.choisitPeriode(periode);
    }
}

// Stores the view for the next start. hideEvent calls it while the widgets still have their real
// sizes. A choice added here needs its counterpart in lisAffichage, or in construitZones for the
// heights.
void TFormPlanning::ecritAffichage()
{
    TParametres& p = parametres();
    const GeometriePlanche& g = m_planche->geometrie();
    const OptionsPlanche& o = m_planche->options();
    p.EcritEntier(kInit, QStringLiteral("Zoom"), g.Zoom);
    p.EcritEntier(kInit, QStringLiteral("PositionScrollBarHor"), g.PosScrollBarHor);
    p.EcritBooleen(kInit, QStringLiteral("AfficherLigneVide"), g.AfficherLigneVide);
    p.EcritBooleen(kInit, QStringLiteral("AfficherCalendrier"), o.AfficherCalendrier);
    p.EcritBooleen(kInit, QStringLiteral("Liaison"), o.DessinerLiaison);
    p.EcritEntier(kInit, QStringLiteral("AffichageSup"), static_cast<int>(o.AffichageSurOFSup));
    p.EcritEntier(kInit, QStringLiteral("AffichageInf"), static_cast<int>(o.AffichageSurOFInf));
    p.EcritEntier(kInit, QStringLiteral("TriAttente"), planning().Liste.TriAttente());
    p.EcritBooleen(kInit, QStringLiteral("InfoBulle"), m_planche->GestionInfoBulle);
    p.EcritBooleen(kInit, QStringLiteral("OFSurCalendrier"), m_planche->options().OFSurCalendrier);
    p.EcritEntier(kInit, QStringLiteral("HauteurLigne"), m_hauteurLigne);
    p.EcritBooleen(kInit, QStringLiteral("Horloge"), m_horloge->isChecked());
    // A height of 0 is not stored, so that the zone keeps its last useful size for the next start.
    if (m_zoneAttente != nullptr && m_zoneAttente->height() > 0) {
        p.EcritEntier(kInit, QStringLiteral("HauteurAttente"), m_zoneAttente->height());
    }
    p.EcritEntier(kInit, QStringLiteral("Periode"), periode());
    // A curve the planner has hidden has no height worth keeping; the last one stored stays for
    // when it is shown again.
    if (m_courbe->isVisible() && m_courbe->height() > 0) {
        p.EcritEntier(kInit, QStringLiteral("HauteurCourbe"), m_courbe->height());
    }
}

void TFormPlanning::closeEvent(QCloseEvent* event)
{
    // Unsaved moves are never dropped by a close: the planner validates or cancels.
    if (!m_doc.peutFermer()) {
        event->ignore();
        return;
    }
    TFormBase::closeEvent(event);
}

void TFormPlanning::showEvent(QShowEvent* event)
{
    TFormBase::showEvent(event);
    // The first time (or when asked again by "PremierDemarrage2"), the board
    // takes the screen's width below the main window, down to the bottom of the
    // work area; afterwards it opens where the planner left it.
    if (!m_etatFenetreLu) {
        m_etatFenetreLu = true;
        const bool jamais = !parametres().existe(objectName(), objectName() + u'X');
        const QScreen* ecran = screen();
        // Only on a screen someone looks at: offscreen runs keep the size they ask for.
        if (ecran != nullptr && affichageInteractif() &&
            (jamais || parametres().LitBooleen(kInit, QStringLiteral("PremierDemarrage2"), false))) {
            const QRect zone = ecran->availableGeometry();
            int haut = zone.top();
            // The main window is found by its object name, and the board starts just under its
            // frame. If the frame ends at row 119 on a work area of rows 0 to 1079, the board
            // starts at 120 and is 1079 + 1 - 120 = 960 high.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("FormPrincipale") && w->isVisible()) {
                    haut = std::max(haut, w->frameGeometry().bottom() + 1);
                }
            }
            if (zone.bottom() - haut > minimumHeight()) {
                setGeometry(zone.left(), haut, zone.width(), zone.bottom() + 1 - haut);
            }
            // The request is used up here, so the next start goes back to the place the planner
            // left, until the setting is turned on again.
            parametres().EcritBooleen(kInit, QStringLiteral("PremierDemarrage2"), false);
        }
    }
    // Shown again after a close: the board is read again for its workshop.
    if (!m_doc.actif() && m_doc.dernierAtelier() >= 0) {
        ouvreAtelier(m_doc.dernierAtelier());
    }
}

void TFormPlanning::hideEvent(QHideEvent* event)
{
    if (event->spontaneous()) {
        // Minimized: the planner comes back to the board as it was.
        TFormBase::hideEvent(event);
        return;
    }
    // Saved before the document is released: the following button may be switched back below, and
    // its state would then be lost for the next start.
    ecritAffichage();
    // Hidden with nothing unsaved: the lock goes back and the refresh stops, so
    // no other station is kept waiting by a window nobody sees.
    m_doc.desactive();
    // The button is brought in line with the document after the release. Its signals are blocked
    // because the document's state is already right and must not be set again.
    if (m_horloge->isChecked()) {
        const QSignalBlocker bloque(m_horloge);
        m_horloge->setChecked(m_doc.suiviAuto());
    }
    TFormBase::hideEvent(event);
}

void TFormPlanning::annuleEditions() { m_doc.abandonne(); }

// Writes the curve's values by team shift, for the part of the period on show and the levels the
// curve displays. The type of curve picks the name of the export. The result is the file's path,
// or empty with the reason in m_erreurExport.
QString TFormPlanning::exporteCourbe()
{
    const GeometriePlanche& g = m_planche->geometrie();
    const std::vector<EquipeSemaine> equipes = m_doc.equipes();
    const auto lignes =
        ExportParEquipe(m_courbe->courbe(), m_courbe->paliersVisibles(), equipes, g.DebutAffiche(), g.FinAffiche());
    const char* nom = m_courbe->courbe().Type == TTypeCourbe::tcChargePersonnel ? "ChargePersonnel"
                      : m_courbe->courbe().Type == TTypeCourbe::tcChargeMachine ? "ChargeMachine"
                                                                                : "ChargeMachinePotentiel";
    return m_doc.ecritExport(QString::fromLatin1(nom), lignes, m_erreurExport);
}

// With demander false it saves without a question, and only if something is unsaved. With true the
// document puts its question, and the window closes if the answer asks for it.
bool TFormPlanning::valide(bool demander)
{
    if (!demander) {
        return modifie() && m_doc.enregistre();
    }
    const bool avant = modifie();
    if (m_doc.valider() == SuiteAction::Fermer) {
        close();
    }
    // True only if there were unsaved moves and there are none left. A cancel gives false, and so
    // does a board that had nothing to save.
    return avant && !modifie();
}

void TFormPlanning::annule()
{
    if (m_doc.annuler() == SuiteAction::Fermer) {
        close();
    }
}

// Each print method builds its own ImpressionPlanning from the board as it stands, so two calls
// can differ if the planner moves something in between. apercu avoids this by recording its pages
// in one go.
int TFormPlanning::nbPages(const QRect& page) const
{
    return ImpressionPlanning(m_doc.planning(), m_planche->geometrie(), m_planche->options(), m_ateliers->currentText())
        .nbPages(page);
}

void TFormPlanning::dessinePage(QPainter& p, const QRect& page, int index) const
{
    ImpressionPlanning(m_doc.planning(), m_planche->geometrie(), m_planche->options(), m_ateliers->currentText())
        .dessinePage(p, page, index);
}

int TFormPlanning::imprime(QPagedPaintDevice& sortie)
{
    return ImpressionPlanning(planning(), m_planche->geometrie(), m_planche->options(), m_ateliers->currentText())
        .imprime(sortie);
}

bool TFormPlanning::exportePdf(const QString& chemin)
{
    return ImpressionPlanning(planning(), m_planche->geometrie(), m_planche->options(), m_ateliers->currentText())
        .exportePdf(chemin);
}

namespace {

// The printed planning as a preview's pages: each page recorded when the
// print is prepared, so that the preview never reads a board the planner
// moves or reloads meanwhile.
class SourcePlanning : public rapports::SourcePages {
public:
    explicit SourcePlanning(const ImpressionPlanning& impression)
    {
        const int n = impression.nbPages(kPage);
        for (int i = 0; i < n; ++i) {
            QPicture image;
            QPainter p(&image);
            impression.dessinePage(p, kPage, i);
            // The painter has to finish before the picture is moved into the list, as it would
            // otherwise still be drawing on an object that has been emptied.
            p.end();
            m_pages.push_back(std::move(image));
        }
    }
    // The constructor has already recorded the pages, so there is nothing further to generate and
    // the source is finished from the start.
    bool genereSuivante() override { return false; }
    bool finie() const override { return true; }
    int nbPages() const override { return static_cast<int>(m_pages.size()); }
    QPageLayout miseEnPage() const override
    {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF());
    }
    void dessine(QPainter& p, int index, const QRectF& cible) override
    {
        p.save();
        p.fillRect(cible, Qt::white);
        p.translate(cible.topLeft());
        // The page's own units are fitted to the target: a target 877 wide gives 877 / 1754 = 0.5.
        // The translation comes before the scale so that it stays in target units, and the clip
        // after it so that it is given in page units.
        p.scale(cible.width() / kPage.width(), cible.height() / kPage.height());
        p.setClipRect(kPage);
        p.drawPicture(0, 0, m_pages.at(static_cast<std::size_t>(index)));
        p.restore();
    }

private:
    // An A4 landscape page at 150 dpi, the pages' own units.
    static constexpr QRect kPage{0, 0, 1754, 1240};
    std::vector<QPicture> m_pages;
};

}  // namespace

void TFormPlanning::apercu()
{
    rapports::TFormPreparationRapport preparation(rapports::TFormPreparationRapport::Sortie::Apercu, this);
    const QString atelier = m_ateliers->currentText();
    preparation.prepare(
        [this, &atelier]() -> std::unique_ptr<rapports::SourcePages> {
            auto source = std::make_unique<SourcePlanning>(
                ImpressionPlanning(planning(), m_planche->geometrie(), m_planche->options(), atelier));
            // With no page to show, the planner is told why and no source is handed back, so an
            // empty preview is not built.
            if (source->nbPages() == 0) {
                MessageInformation(QStringLiteral("Aucune machine à imprimer"));
                return nullptr;
            }
            return source;
        },
        QStringLiteral("Planning ") + atelier);
    m_apercu = preparation.apercu();
}

// Loads the colours, borders and font from the settings into the board. The constructor calls it
// before any workshop is open, so the reload at the end concerns later calls only. A missing
// colour takes the default given beside its name.
void TFormPlanning::appliqueOptions()
{
    TParametres& p = parametres();
    OptionsPlanche& o = m_planche->options();
    const auto couleur = [&](const char* nom, qint32 defaut) {
        return versQColor(p.LitEntier(kInit, QString::fromLatin1(nom), defaut));
    };
    o.CouleurPasse = couleur("CouleurPasse", 12632256);
    o.CouleurFutur = couleur("CouleurFutur", 15132390);
    o.CouleurCadreOFs = couleur("CouleurCadreOF", 8421504);
    o.CouleurLignePaire = couleur("CouleurLignePaire", 14342910);
    o.CouleurLigneImpaire = couleur("CouleurLigneImpaire", 15592926);
    o.CouleurSeparation = couleur("CouleurSeparation", 10329501);
    o.CouleurPreparation = couleur("CouleurPreparation", 0);
    o.CouleurFinalisation = couleur("CouleurFinalisation", 8421504);
    o.CouleurSeparationDroite = couleur("CouleurSeparationDroite", 10329501);
    o.CouleurOFAvance = couleur("CouleurOFAvance", 16711680);
    o.CouleurOFRetard = couleur("CouleurOFRetard", 255);
    o.CouleurRetasserGroupe = couleur("CouleurRetasserGroupe", 32768);
    // The border is kept between 0 and 4, so a stored 9 is drawn as 4.
    o.BordureOF = std::clamp(p.LitEntier(kInit, QStringLiteral("BordureOF"), 0), 0, 4);
    o.EcritLumiere = p.LitBooleen(kInit, QStringLiteral("EcritLumiere"), true);
    o.EcritGras = p.LitBooleen(kInit, QStringLiteral("EcritGras"), false);
    QFont police(p.LitChaine(kInit, QStringLiteral("FontePlanning"), font().family()));
    // The stored size is raised by 2 and never falls below 7: a setting of 7 gives 9 points and a
    // setting of 3 gives 7. This also keeps setPointSize from receiving zero or a negative size.
    police.setPointSize(std::max(7, p.LitEntier(kInit, QStringLiteral("FontePlanningTaille"), 7) + 2));
    o.Police = police;
    m_doc.CouleurOFLancement =
        static_cast<std::uint32_t>(p.LitEntier(kInit, QStringLiteral("CouleurOFLancement"), 10216071));
    const bool soldes = !p.LitBooleen(kInit, QStringLiteral("OFSoldeSupprime"), true);
    // Compared before the field is overwritten on the next line, since afterwards the two would be
    // equal and the board would never be read again.
    const bool change = soldes != m_doc.OFSoldeVisible;
    m_doc.OFSoldeVisible = soldes;
    m_planche->actualise();
    // The ended orders shown or not: the board is read again at once, unless
    // the planner's moves are pending (then only a beep; the next opening does it).
    if (change && isVisible() && m_doc.actif()) {
        if (m_doc.modifie() || m_doc.simulation()) {
            QApplication::beep();
        } else {
            // This goes straight to the document, because the setting ouvreAtelier would read
            // first has just been applied above.
            m_doc.ouvre(m_doc.atelier());
        }
    }
}

}  // namespace velt::planning
