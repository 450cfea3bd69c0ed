/*
 * Starts the planning program and wires its windows together. main() describes the program, then
 * gives ExecuteProgramme a function that opens the session, builds the main window and registers
 * the other windows with it. The declare... functions do that registering: each passes closures
 * that build a window when asked, so the closures hold references to the settings, the session and
 * the main window, which must outlive them. Windows reach one another through the main window, by
 * key, at the moment of need instead of through kept pointers. On quitting, the windows are
 * released before the session is closed.
 */
#include "core/cmdline.h"
#include "core/horloge.h"
#include "core/messages.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "dm5.h"
#include "dmrapport.h"
#include "fenetreplanning.h"
#include "fenetrescalendrier.h"
#include "formexportation.h"
#include "formimportation.h"
#include "formplanning.h"
#include "formrapports.h"
#include "guard/gardeinstance.h"
#include "masterdata/referentiel.h"
#include "orders/ofessai.h"
#include "orders/ofs.h"
#include "settings/parametres.h"
#include "ui/boitesmessages.h"
#include "ui/demarrage.h"
#include "ui/fenetredemarrage.h"
#include "ui/saisie/controles.h"
#include "visucalendrier.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include "core/terminaison.h"

namespace {

using namespace velt;

// The session's messages as boxes, its states in the start-up window, and the
// login prompt after a server refused the user.
class InterfaceTremolan : public db::InterfaceSession {
public:
    // The start-up window is kept by address and not owned; finDemarrage() must be called before
    // it goes away, because this object is static in main() and lives longer.
    explicit InterfaceTremolan(TFormDemarrage& demarrage) : m_demarrage(&demarrage) {}
    void message(const QString& texte) override { MessageErreur(texteMessage(texte)); }
    void etat(const QString& texte) override
    {
        // Null once the start is over: later states are dropped silently, while message() goes on
        // showing its boxes.
        if (m_demarrage != nullptr) {
            m_demarrage->Statut(texteMessage(texte));
        }
    }
    bool demandeIdentifiant(QString& utilisateur, QString& motDePasse) override
    {
        // With no interactive display a modal dialog would wait for an answer nobody can give, so
        // the request counts as refused.
        if (!affichageInteractif()) {
            return false;
        }
        // The dialog is on the stack and the fields and buttons are its children, so they are
        // freed on each return path. Their texts must therefore be read before the function ends.
        QDialog boite;
        boite.setWindowTitle(QStringLiteral("Connexion"));
        auto* formulaire = new QFormLayout(&boite);
        auto* nom = new QLineEdit(utilisateur, &boite);
        auto* mdp = new QLineEdit(&boite);
        mdp->setEchoMode(QLineEdit::Password);
        formulaire->addRow(QStringLiteral("Utilisateur"), nom);
        formulaire->addRow(QStringLiteral("Mot de passe"), mdp);
        auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &boite);
        QObject::connect(boutons, &QDialogButtonBox::accepted, &boite, &QDialog::accept);
        QObject::connect(boutons, &QDialogButtonBox::rejected, &boite, &QDialog::reject);
        formulaire->addRow(boutons);
        // Cancelling or closing the box leaves both arguments as the caller passed them; they are
        // written after an OK alone. Empty entries are passed on unchecked.
        if (boite.exec() != QDialog::Accepted) {
            return false;
        }
        utilisateur = nom->text();
        motDePasse = mdp->text();
        return true;
    }
    void bip() override { QApplication::beep(); }
    // Cuts the link to the start-up window once the session is created. From then on etat() does
    // nothing.
    void finDemarrage() { m_demarrage = nullptr; }

private:
    // Not owned; null after finDemarrage().
    TFormDemarrage* m_demarrage;
};

// After a calendar change, the board reads its calendars again.
calendriers::RechargePlanning rechargePlanning(planning::TFormPrincipale& principal)
{
    // The board is looked up when the function runs, not when it is made, so one closed or
    // reopened in between is handled. With no board open, fenetre() gives nothing to cast and the
    // call has no effect. The main window is held by reference and must outlive the function
    // returned.
    return [&principal] {
        if (auto* f = qobject_cast<planning::TFormPlanning*>(
                principal.fenetre(QString::fromLatin1(planning::TFormPlanning::kNom)))) {
            f->calendriersModifies();
        }
    };
}

// Declared ahead because the two functions need each other: ouvreCalendrierMachine builds services
// for its window, and those services hold a closure that calls ouvreCalendrierMachine again.
planning::ServicesFenetre servicesFenetres(planning::TFormPrincipale& principal, TParametres& parametres,
                                           planning::Tdm5& session, saisie::InterfaceGestion& interfaceGestion);

// A machine's week or special periods, in a window of its own for that machine.
void ouvreCalendrierMachine(planning::TFormPrincipale& principal, TParametres& parametres, planning::Tdm5& session,
                            saisie::InterfaceGestion& interfaceGestion, const QString& fenetre, int poste, int atelier,
                            const QString& libelle)
{
    // Built afresh for each calendar opened; the closures inside refer to the same main window,
    // settings and session as the caller's.
    const planning::ServicesFenetre services = servicesFenetres(principal, parametres, session, interfaceGestion);
    // A subcontractor is planned on the line of its number in the subcontracting workshop.
    try {
        // A read transaction limited to this block: the query is released before the transaction
        // is validated, and both are finished before a window is built.
        db::Transaction t(session.connexion(), db::Transaction::Acces::Lecture);
        db::Requete r(t, QStringLiteral("SELECT COUNT(*) FROM SP_POSTE WHERE N_POSTE = :P"));
        r.parametre(QStringLiteral("P"), poste);
        r.execute();
        // The count is read only if a row came back; no row is treated like a count of 0.
        const bool existe = r.suivant() && r.valeur(0).toInt() > 0;
        r.libere();
        t.valide();
        // Checked before anything is allocated, so this return has nothing to free. The warning
        // names the machine by its label, not its number.
        if (!existe) {
            interfaceGestion.avertissement(
                QStringLiteral(
                    "Aucune ligne de planning n'existe pour \"%1\" : son calendrier ne peut pas être défini.")
                    .arg(libelle));
            return;
        }
    } catch (const db::ErreurBase& e) {
        // A failed read counts as a refusal to open: the database's own message is shown and no
        // window appears, since the existence of the line is unknown.
        interfaceGestion.avertissement(e.message());
        return;
    }
    // The two window classes each have their own rechargePlanning member, so it is set through the
    // derived pointer `c` before the window is handled through this common base.
    saisie::TFormDescription* f = nullptr;
    // Only the key of TFormCalendrier is tested: a different key, whatever it is, opens the
    // special periods window.
    if (fenetre == QLatin1String(calendriers::TFormCalendrier::kNom)) {
        auto* c = new calendriers::TFormCalendrier(parametres, services, poste, atelier, libelle);
        c->rechargePlanning = rechargePlanning(principal);
        f = c;
    } else {
        // A subcontractor's periods are its own: no copy to other machines.
        auto* c = new calendriers::TFormCalendrierSpecif(parametres, services, poste, atelier,
                                                         atelier != planning::DocumentPlanning::kAtelierSousTraitance,
                                                         libelle);
        c->rechargePlanning = rechargePlanning(principal);
        f = c;
    }
    // The rights are applied before the window is opened or shown. A refused window has no parent
    // and is not yet set to delete itself, so it is freed by hand here.
    if (!f->appliqueDroits(session.droits())) {
        delete f;
        return;
    }
    // No parent is given and no pointer is kept after this function, so the window must free
    // itself when closed. Several may be open together, as nothing here looks for an existing one.
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->ouvre();
    f->show();
    f->raise();
}

// A data window as the user's rights leave it, opened on its list; none (and
// the window freed) when the rights refuse it.
saisie::TFormBase* OuverteSelonDroits(std::unique_ptr<saisie::TFormDescription> f, planning::Tdm5& session)
{
    // The null test comes first, which lets callers pass on a factory's result unchecked. On a
    // refusal the unique_ptr destroys the window on return, and the caller receives null.
    if (f == nullptr || !f->appliqueDroits(session.droits())) {
        return nullptr;
    }
    // Comes after the rights, so the window opens with them already in force. Anything a window
    // needs for its opening must be set before it is handed to this function.
    f->ouvre();
    // Ownership leaves the unique_ptr here: whoever receives the pointer has to free the window or
    // give it an owner.
    return f.release();
}

// What the data windows need of the session and of one another.
planning::ServicesFenetre servicesFenetres(planning::TFormPrincipale& principal, TParametres& parametres,
                                           planning::Tdm5& session, saisie::InterfaceGestion& interfaceGestion)
{
    // A bundle of pointers and closures that can be copied into each window factory. Copies share
    // the same session, settings and main window, so none of them may be used after those are
    // gone.
    planning::ServicesFenetre services;
    services.connexion = &session.connexion();
    services.interface = &interfaceGestion;
    // The session is asked for a key at each call, so two records created one after the other do
    // not reuse a value stored here.
    services.nouvelleCle = [&session](const QString& table) { return session.session().NouvelleCle(table); };
    services.ouvreFenetre = [&principal](const QString& cle, const QVariant& valeur) {
        principal.ouvreSur(cle, valeur);
    };
    services.peutOuvrir = [&session](const QString& cle) { return session.peutUtiliser(cle); };
    // Carries the four references needed to build another calendar window later, possibly from a
    // window that was itself opened this way.
    services.ouvreCalendrier = [&principal, &parametres, &session, &interfaceGestion](
                                   const QString& fenetre, int poste, int atelier, const QString& libelle) {
        ouvreCalendrierMachine(principal, parametres, session, interfaceGestion, fenetre, poste, atelier, libelle);
    };
    // The report module is fetched from the main window at the time of printing, so declaring a
    // window does not require it yet.
    services.imprime = [&principal](saisie::TFormDescription& f) {
        rapports::ImprimeDescription(principal.rapports(), f);
    };
    return services;
}

// The board, as the order windows reach it: whichever board the main window
// holds at the moment they ask.
class LienPlanningPrincipal : public planning::LienPlanning {
public:
    explicit LienPlanningPrincipal(planning::TFormPrincipale& principal) : m_principal(principal) {}
    // The test for null must stay first: with no board open there is nothing to ask. The three
    // other queries rely on this one before they use planche().
    bool affiche() const override { return planche() != nullptr && planche()->affiche(); }
    std::optional<std::array<double, 4>> dates(int cleOF) const override
    {
        // Without a displayed board the answer is an empty optional, which a caller must tell
        // apart from four dates equal to 0.
        return affiche() ? planche()->dates(cleOF) : std::nullopt;
    }
    QString ofLie(int cleOF) const override { return affiche() ? planche()->ofLie(cleOF) : QString(); }
    void recharge(int cleOF) override
    {
        // Without a displayed board there is nothing to refresh and the request is dropped; it is
        // not remembered for a board opened later.
        if (affiche()) {
            planche()->recharge(cleOF);
        }
    }

private:
    // Looks the board up again on each call and keeps no pointer, because the user may close and
    // reopen it while order windows stay open. The result belongs to the board's window and should
    // not be stored.
    planning::LienPlanning* planche() const
    {
        auto* f = qobject_cast<planning::TFormPlanning*>(
            m_principal.fenetre(QString::fromLatin1(planning::TFormPlanning::kNom)));
        // A missing window and a window of another class both end up as null, thanks to
        // qobject_cast.
        return f != nullptr ? &f->lienOFs() : nullptr;
    }
    planning::TFormPrincipale& m_principal;
};

// The calendar states, the teams, the special days and the week view.
void declareCalendriers(planning::TFormPrincipale& principal, TParametres& parametres, planning::Tdm5& session,
                        saisie::InterfaceGestion& interfaceGestion)
{
    // Local to this function, so the factories below capture it by value; a reference would dangle
    // as soon as the declarations are done.
    const planning::ServicesFenetre services = servicesFenetres(principal, parametres, session, interfaceGestion);
    const QString conf = QStringLiteral("&Configuration");
    principal.declareFenetre(QStringLiteral("ActConfEtatCalendrier"),
                             QString::fromLatin1(calendriers::TFormEtatCalendrier::kNom),
                             {conf, QStringLiteral("D&ivers")}, QStringLiteral("&Etat du calendrier"),
                             [&principal, &parametres, &session, services]() -> saisie::TFormBase* {
                                 auto f = std::make_unique<calendriers::TFormEtatCalendrier>(parametres, services);
                                 // Set before OuverteSelonDroits opens the window, so that a
                                 // change of calendar state made in it reaches the board from the
                                 // start. The teams and special days windows below are not given
                                 // this link.
                                 f->rechargePlanning = rechargePlanning(principal);
                                 return OuverteSelonDroits(std::move(f), session);
                             });
    // Reached from a menu of their own: without one a planner could not open them.
    const QStringList equipes = {conf, QStringLiteral("Equipes")};
    principal.declareFenetre(QStringLiteral("ActConfEquipes"), QString::fromLatin1(calendriers::TFormEquipe::kNom),
                             equipes, QStringLiteral("&Equipes"),
                             [&parametres, &session, services]() -> saisie::TFormBase* {
                                 auto f = std::make_unique<calendriers::TFormEquipe>(parametres, services);
                                 return OuverteSelonDroits(std::move(f), session);
                             });
    principal.declareFenetre(
        QStringLiteral("ActConfJourParticulier"), QString::fromLatin1(calendriers::TFormJourParticulier::kNom), equipes,
        QStringLiteral("&Jours particuliers"), [&parametres, &session, services]() -> saisie::TFormBase* {
            auto f = std::make_unique<calendriers::TFormJourParticulier>(parametres, services);
            return OuverteSelonDroits(std::move(f), session);
        });
    principal.declareFenetre(
        QStringLiteral("ActConfVisuCalendrier"), QString::fromLatin1(calendriers::TFormVisuCalendrier::kNom), equipes,
        QStringLiteral("Voir le calendrier"), [&parametres, &session, &interfaceGestion]() -> saisie::TFormBase* {
            // This window takes the connection and the message interface directly instead of the
            // services bundle, and is filled by affiche() instead of ouvre(), so it does not go
            // through OuverteSelonDroits.
            auto* f = new calendriers::TFormVisuCalendrier(parametres, session.connexion(), interfaceGestion);
            f->affiche();
            return f;
        });
}

// "Gestion des OFs" and "Gestion des OFs clos", in the menu and on the tool bar.
void declareOFs(planning::TFormPrincipale& principal, TParametres& parametres, planning::Tdm5& session,
                saisie::InterfaceGestion& interfaceGestion)
{
    // Static because the order windows keep its address long after this function returns, and
    // because the factories can then use it without capturing it. It is bound to the main window
    // of the first call; main() makes just one.
    static LienPlanningPrincipal lien(principal);
    const planning::ServicesFenetre services = servicesFenetres(principal, parametres, session, interfaceGestion);
    // One class serves both windows, told apart by `clos`: false gives the key kNom and the action
    // ActPlanOFs, true gives kNomClos and ActPlanOFsClos. The flag is captured by value, since the
    // loop variable is gone when the window is built.
    for (const bool clos : {false, true}) {
        const QString cle = QString::fromLatin1(clos ? planning::TFormOFs::kNomClos : planning::TFormOFs::kNom);
        const QString action = clos ? QStringLiteral("ActPlanOFsClos") : QStringLiteral("ActPlanOFs");
        principal.declareFenetre(action, cle, {QStringLiteral("&Planning")},
                                 clos ? QStringLiteral("&Gestion des OFs clos") : QStringLiteral("&Gestion des OFs"),
                                 [&parametres, &session, services, clos]() -> saisie::TFormBase* {
                                     auto f = std::make_unique<planning::TFormOFs>(parametres, services, clos);
                                     // The link to the board must be in place before
                                     // OuverteSelonDroits, which opens the window's list.
                                     f->setPlanning(&lien);
                                     return OuverteSelonDroits(std::move(f), session);
                                 });
        // Refers by name to the action declared just above; the tool bar gets a shorter label than
        // the menu.
        principal.metDansBarre(action, clos ? QStringLiteral("OFs clos") : QStringLiteral("OFs"));
    }
    principal.declareFenetre(QStringLiteral("ActPlanOFsEssai"), QString::fromLatin1(planning::TFormOFEssai::kNom),
                             {QStringLiteral("&Planning")}, QStringLiteral("OFs de &réservation"),
                             [&parametres, &session, services]() -> saisie::TFormBase* {
                                 auto f = std::make_unique<planning::TFormOFEssai>(parametres, services);
                                 f->setPlanning(&lien);
                                 // Passed as a function, not a number, so the window asks the
                                 // session for the coefficient each time and follows a change made
                                 // while it is open.
                                 f->coefficient = [&session] { return session.coefficientCadence(); };
                                 return OuverteSelonDroits(std::move(f), session);
                             });
}

// The reference windows of the "Configuration" menu, each made from its
// description; their jump buttons open one another on a record.
void declareReferentiel(planning::TFormPrincipale& principal, TParametres& parametres, planning::Tdm5& session,
                        saisie::InterfaceGestion& interfaceGestion)
{
    // One menu entry. `cle` does double duty: it is the key under which the main window knows the
    // window, and the name from which CreeFenetreReferentiel builds it, so a new row needs a key
    // that function recognises.
    struct Entree {
        const char* action;
        const char* cle;
        QStringList menu;
        const char* libelle;
    };
    const QString conf = QStringLiteral("&Configuration");
    const Entree entrees[] = {
        {"ActConfOperation", "FormOperation", {conf, QStringLiteral("D&ivers")}, "&Opérations"},
        {"ActConfAteliers", "FormAtelier", {conf, QStringLiteral("Machines")}, "&Ateliers"},
        {"ActConfGroupes", "FormGroupe", {conf, QStringLiteral("Machines")}, "&Groupes de machines"},
        {"ActConfMachine", "FormMachine", {conf, QStringLiteral("Machines")}, "&Machines"},
        {"ActConfEtatOutil", "FormEtatOutil", {conf, QStringLiteral("Outils")}, "&Etats outils"},
        {"ActConfOutils", "FormOutil", {conf, QStringLiteral("Outils")}, "&Outils"},
        {"ActConfFamille", "FormFamille", {conf, QStringLiteral("Articles")}, "Familles d'articles"},
        {"ActConfMatiere", "FormMatiere", {conf, QStringLiteral("Articles")}, "&Matières"},
        {"ActConfArticles", "FormArticle", {conf, QStringLiteral("Articles")}, "&Articles"},
        {"ActConfClients", "FormClient", {conf}, "&Clients"},
        {"ActConfSousTraitant", "FormSousTraitant", {conf}, "&Sous-traitants"},
    };
    const planning::ServicesFenetre services = servicesFenetres(principal, parametres, session, interfaceGestion);
    for (const Entree& e : entrees) {
        // A copy for the factory to capture: `entrees` is a local array, and a reference to its
        // row would be dead when the menu is used. Keys and actions are plain ASCII, hence
        // Latin-1, while labels hold accents and are read as UTF-8.
        const QString cle = QString::fromLatin1(e.cle);
        principal.declareFenetre(QString::fromLatin1(e.action), cle, e.menu, QString::fromUtf8(e.libelle),
                                 [&parametres, &session, services, cle]() -> saisie::TFormBase* {
                                     // A null result from CreeFenetreReferentiel is accepted here:
                                     // OuverteSelonDroits turns it into "no window", as it does
                                     // for refused rights.
                                     return OuverteSelonDroits(
                                         std::unique_ptr<saisie::TFormDescription>(
                                             planning::CreeFenetreReferentiel(cle, parametres, services)),
                                         session);
                                 });
    }
    // Subcontractors are reached from the subcontracting screens, not the menu.
    principal.action(QStringLiteral("ActConfSousTraitant"))->setVisible(false);
}

// The "Rapports" menu: the five reports between two dates, each a window of
// its own kind with its choices kept, and the report of one order.
void declareRapports(planning::TFormPrincipale& principal, TParametres& parametres, planning::Tdm5& session)
{
    using rapports::GenreRapportDates;
    using rapports::PanneauReference;
    // One report between two dates: `libelle` is the menu text, `titre` and `invite` are passed to
    // the window, and `genre` with `panneau` make the single window class behave as that report.
    struct Entree {
        const char* action;
        const char* cle;
        const char* libelle;
        const char* titre;
        const char* invite;
        GenreRapportDates genre;
        PanneauReference panneau;
    };
    const Entree entrees[] = {
        {"ActRapportEtatsMachines", "FormRapportMachineDate", "Bilan états machines", "Bilan état poste",
         "Choisissez les dates entre lesquels vous voulez le bilan", GenreRapportDates::BilanEtats,
         PanneauReference::Aucun},
        {"ActRapportOFsTermines", "RapportOFsTerminesEntre2Date", "Liste des OFs terminés", "OF terminés",
         "Choisissez les dates entre lesquels vous voulez la liste des OFs terminés", GenreRapportDates::OFsTermines,
         PanneauReference::Aucun},
        {"ActRapportListeEvt", "RapportListeEvt", "Liste des évênements", "Liste évênements",
         "Choisissez les dates entre lesquels vous voulez la liste des évênements", GenreRapportDates::ListeEvenements,
         PanneauReference::Aucun},
        {"ActRapportBilanProd", "RapportBilanProd", "Bilan production", "Bilan production",
         "Choisissez les dates entre lesquels vous voulez le bilan de production", GenreRapportDates::BilanProduction,
         PanneauReference::Articles},
        {"ActRapportMatiere", "RapportMatiere", "Matières premières utilisées", "Matières premières",
         "Choisissez les dates entre lesquels vous voulez la liste des matières premières utilisées",
         GenreRapportDates::BilanMatiere, PanneauReference::Matieres},
    };
    const QStringList menu = {QStringLiteral("&Rapports")};
    for (const Entree& e : entrees) {
        const QString cle = QString::fromLatin1(e.cle);
        // The row is captured by value along with its key. The copy stays valid after `entrees` is
        // gone because its character pointers lead to string literals, which last as long as the
        // program.
        principal.declareFenetre(QString::fromLatin1(e.action), cle, menu, QString::fromUtf8(e.libelle),
                                 [&principal, &parametres, &session, e, cle]() -> saisie::TFormBase* {
                                     // The key is passed to the window too, which is what
                                     // separates the five reports: they share one class, so its
                                     // own name could not tell them apart.
                                     return new rapports::TFormRapportMachineDate(
                                         parametres, session.connexion(), principal.rapports(), cle, e.genre,
                                         QString::fromUtf8(e.titre), QString::fromUtf8(e.invite), e.panneau);
                                 });
    }
    principal.declareFenetre(
        QStringLiteral("ActRapportBilanOF"), QStringLiteral("FormRapportBilanOF"), menu,
        QStringLiteral("Bilan d'un OF"), [&principal, &parametres, &session]() -> saisie::TFormBase* {
            return new rapports::TFormRapportBilanOF(parametres, session.connexion(), principal.rapports());
        });
}

// "Outils" > the five imports from the production-management system, each
// the import window, modal, for its kind.
void declareImportations(planning::TFormPrincipale& principal, TParametres& parametres, planning::Tdm5& session)
{
    // The position in this table is the import kind given to setGenre(), so the order of the
    // labels must not change on its own.
    const char* const libelles[] = {"Importation des composants", "Importation des produits-finis",
                                    "Importation des OFs", "Importation des formules (produits finis)",
                                    "Importation des formules (semi-finis)"};
    // The bound must match the number of labels. Action names count from 1 and kinds from 0: for
    // genre 2 the action is ActImportation3, the label "Importation des OFs" and the call
    // setGenre(2).
    for (int genre = 0; genre < 5; ++genre) {
        principal.declareAction(QStringLiteral("ActImportation%1").arg(genre + 1),
                                QString::fromLatin1(rapports::TFormImportation::kNom), {QStringLiteral("&Outils")},
                                QString::fromUtf8(libelles[genre]), [&principal, &parametres, &session, genre] {
                                    // Lives on the stack for one import: exec() returns when the
                                    // dialog is closed and the window is destroyed with its
                                    // choices. The kind is set beforehand so that the dialog
                                    // appears already prepared for it.
                                    rapports::TFormImportation f(parametres, session.connexion(), &principal);
                                    f.setGenre(genre);
                                    f.exec();
                                });
    }
    // The export: a tool window over the windows open, one at a time.
    static QPointer<rapports::TFormExportation> exportation;
    principal.declareAction(
        QStringLiteral("ActExportation"), QString::fromLatin1(rapports::TFormExportation::kNom),
        {QStringLiteral("&Outils")}, QStringLiteral("Exportation"), [&principal, &parametres, &session] {
            // The QPointer becomes null by itself when the window is deleted on closing, so this
            // one test covers both a first use and a reopening. A plain pointer would still hold
            // the old address.
            if (exportation.isNull()) {
                exportation = new rapports::TFormExportation(parametres, session.connexion(), &principal);
                exportation->setAttribute(Qt::WA_DeleteOnClose);
            }
            // Also run for a window that is already open, which brings it to the front instead of
            // creating a second one.
            exportation->show();
            exportation->raise();
            exportation->activateWindow();
        });
}

}  // namespace

// Sets out the program's identity, then leaves the start, the event loop's result and the exit
// code to ExecuteProgramme. The function passed to it returns the main window and a success flag.
int main(int argc, char** argv)
{
    IdentiteProgramme identite;
    identite.nomApplication = QStringLiteral("Tremolan");
    identite.fichierReg = QStringLiteral("tremolan.reg");
    identite.verifieSauvegarde = true;
    identite.programmeExclu = QStringLiteral("VELT-Serveur");
    identite.messageExclusion = QStringLiteral(
        "Vous ne pouvez pas démarrer le planning si la supervision est active.\r\nQuittez la supervision avant de "
        "démarrer le planning.");
    identite.parametreTransmis = QStringLiteral("/alias");
    identite.aide = {QStringLiteral("/alias:NOM     base de données à ouvrir"),
                     QStringLiteral("/test_fermeture  fermeture des fenêtres inactives après 1 minute"),
                     QStringLiteral("/liste_rapports  exporte les modèles de rapport dans le dossier Rapports"),
                     QStringLiteral("/import_rapports importe les fichiers .rtm du dossier Rapports")};

    // Called with the start-up context. Its settings and its instance guard are used by the
    // windows and connections made here, so they have to last as long as the main window.
    return ExecuteProgramme(argc, argv, identite, [](ContexteDemarrage& contexte) -> FenetrePrincipale {
        // The messages of the start outlive it; the session module belongs to
        // the main window and ends with it.
        static InterfaceTremolan interface(contexte.fenetre);
        static saisie::InterfaceGestionFenetre interfaceGestion;
        auto dm = std::make_unique<planning::Tdm5>(contexte.parametres, interface, HorlogeSysteme());
        // "/alias:PATH" names the database to open, and stays the user's choice.
        const QString alias = ValeurParam(contexte.arguments, QStringLiteral("/alias"));
        // Written before the session is created, so that the creation works with the new alias.
        // Without the option the alias already in the settings is left alone.
        if (!alias.isEmpty()) {
            contexte.parametres.EcritChaine({}, QStringLiteral("Alias"), alias);
        }
        contexte.fenetre.Statut(QStringLiteral("Création de l'écran 'Data5' ..."));
        // On failure the start ends here with no main window; `dm` still owns the session module
        // and frees it on return. No closure refers to it yet.
        if (!dm->cree(nullptr, [&](const QString& texte) { contexte.fenetre.Statut(texte); })) {
            return {nullptr, false};
        }
        // Done as soon as the session exists, because `interface` is static and would otherwise
        // keep the address of a window that closes at the end of the start.
        interface.finDemarrage();
        // Minutes without activity before the main window closes idle windows: 1 with the test
        // option, otherwise 10.
        const int minutes = ParamPresent(contexte.arguments, QStringLiteral("/test_fermeture")) ? 1 : 10;
        // Taken before `dm` gives up ownership below; the closures need an address that remains
        // usable once `dm` is empty.
        planning::Tdm5* session = dm.get();
        auto fenetre = std::make_unique<planning::TFormPrincipale>(contexte.parametres, *session, interfaceGestion,
                                                                   HorlogeSysteme(), minutes);
        // From here the main window owns the session module through the Qt parent link. The
        // release waits until the window is built, so a failure in its constructor would still
        // leave `dm` to free the module.
        dm.release()->setParent(fenetre.get());
        TParametres& parametres = contexte.parametres;
        // Placed before the declarations so that the font is settled before a data window can be
        // created from them.
        saisie::TFormBase::policeGlobaleDepuis(parametres);
        planning::TFormPrincipale* principal = fenetre.get();
        declareReferentiel(*principal, parametres, *session, interfaceGestion);
        declareOFs(*principal, parametres, *session, interfaceGestion);
        declareCalendriers(*principal, parametres, *session, interfaceGestion);
        contexte.fenetre.Statut(QStringLiteral("Création de l'écran 'Rapports' ..."));
        declareRapports(*principal, parametres, *session);
        declareImportations(*principal, parametres, *session);
        // The templates to and from the "Rapports" folder, when asked at the start.
        if (ParamPresent(contexte.arguments, QStringLiteral("/liste_rapports"))) {
            const auto bilan = principal->rapports().ExporteRapports();
            qInfo("%d modèle(s) de rapport exporté(s) dans %s", bilan.ecrits,
                  qUtf8Printable(principal->rapports().dossier()));
        }
        // Independent of the export option: when both are given, the export runs first and the
        // import then reads the folder as the export left it.
        if (ParamPresent(contexte.arguments, QStringLiteral("/import_rapports"))) {
            const auto bilan = principal->rapports().ImporteRapports();
            qInfo("%d modèle(s) de rapport importé(s) depuis %s", bilan.ecrits,
                  qUtf8Printable(principal->rapports().dossier()));
        }
        fenetre->declareFenetre(
            QStringLiteral("ActPlanPlanning"), QString::fromLatin1(planning::TFormPlanning::kNom),
            {QStringLiteral("&Planning")}, QStringLiteral("&Afficher le planning"),
            [&parametres, session, principal]() -> saisie::TFormBase* {
                // Created without a parent and returned as it is: the main window, which called
                // this factory, takes it over.
                auto* f = new planning::TFormPlanning(parametres, *session);
                // "Détail de l'OF": the order window, on that order.
                f->montreDetail = [principal](int cleOF) {
                    const QString cle = QString::fromLatin1(planning::TFormOFs::kNom);
                    // ouvre() may refuse, for instance when OuverteSelonDroits gave no window, and
                    // then nothing happens. After a success the window is fetched by its key, as
                    // ouvre() reports just true or false.
                    if (principal->ouvre(cle)) {
                        if (auto* ofs = qobject_cast<planning::TFormOFs*>(principal->fenetre(cle))) {
                            ofs->montreOF(cleOF);
                        }
                    }
                };
                // A reservation: its window, on the board's workshop.
                f->montreReservation = [principal](int atelier, int cleOF) {
                    const QString cle = QString::fromLatin1(planning::TFormOFEssai::kNom);
                    if (principal->ouvre(cle)) {
                        if (auto* essais = qobject_cast<planning::TFormOFEssai*>(principal->fenetre(cle))) {
                            essais->montreReservation(atelier, cleOF);
                        }
                    }
                };
                // Both connections come before ouvrePremierAtelier(), so a state signalled during
                // that first load already reaches the main window. Qt removes them when either
                // window is destroyed, so a closed board needs no cleanup.
                QObject::connect(f, &planning::TFormPlanning::etatPlanning, principal,
                                 &planning::TFormPrincipale::setEtatPlanning);
                QObject::connect(principal, &planning::TFormPrincipale::optionsAppliquees, f,
                                 &planning::TFormPlanning::appliqueOptions);
                // The result is ignored on purpose of the flow: when no workshop can be opened the
                // user has had the message, and the board is still returned, empty.
                f->ouvrePremierAtelier();
                return f;
            });
        fenetre->declareSimulation();
        // The board opens at start, as the planner expects.
        QTimer::singleShot(0, principal,
                           [principal] { principal->ouvre(QString::fromLatin1(planning::TFormPlanning::kNom)); });
        // Connecting through the raw address is sound although `fenetre` is moved below: moving a
        // unique_ptr changes the owner, not the object.
        QObject::connect(&contexte.garde, &GardeInstance::parametreRecu, fenetre.get(),
                         &planning::TFormPrincipale::parametreRecu);
        planning::TFormPrincipale* principale = fenetre.get();
        // The session module is a child of the main window, so it still exists while this runs.
        // The window is also the context object: if it were destroyed earlier, the connection
        // would go with it and the freed session would not be touched.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, principale, [principale, session] {
            // The windows' datasets go before the session they read through; a
            // restart waits until this station has left the database.
            principale->libereFenetres();
            session->ferme();
            // Last, once the session is closed. The new process is detached so that it survives
            // the end of this one, and it receives /redemarrer to know it follows a restart.
            if (principale->redemarrageDemande()) {
                LanceDetache(QCoreApplication::applicationFilePath(), {QStringLiteral("/redemarrer")});
            }
        });
        // Hands the main window to ExecuteProgramme, and with it the session module it owns; true
        // reports that the start succeeded.
        return {std::move(fenetre), true};
    });
}
