/*
 * Builds the master data windows, which add their own behaviour to a common form driven by a
 * description. CreeFenetreReferentiel picks the class from the window's name and falls back to the
 * plain form. The common form calls the overrides around a record's life: enregistrementChange to
 * show related data, avantEcriture and apresEcriture around a save. The related data lies outside
 * the record, so it is read and written through stored procedures, each time in a transaction of
 * its own. Most of these calls go through protege, whose result or handling of a failure the
 * windows rely on.
 */
#include "core/dates.h"
#include "db/dataset.h"
#include "db/firebird.h"
#include "masterdata/formarticle.h"
#include "masterdata/referentiel.h"
#include "saisie/droits.h"
#include "saisie/gestion.h"
#include "ui/saisie/controles.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <tuple>

namespace velt::planning {

namespace {

// "Calendrier" and "Cal. spécifique": the calendar windows are not there yet.
// A machine's calendar buttons, for the record shown: `machine` gives its
// number, workshop and label.
QPair<QPushButton*, QPushButton*> boutonsCalendriers(saisie::TFormDescription& f, QFormLayout* formulaire,
                                                     QWidget* page,
                                                     std::function<std::tuple<int, int, QString>()> machine)
{
    auto* ligne = new QWidget(page);
    auto* h = new QHBoxLayout(ligne);
    h->setContentsMargins(0, 0, 0, 0);
    auto* calendrier = new QPushButton(QStringLiteral("Calendrier"), ligne);
    calendrier->setObjectName(QStringLiteral("BoutonCalendrier"));
    auto* specifique = new QPushButton(QStringLiteral("Cal. spécifique"), ligne);
    specifique->setObjectName(QStringLiteral("BoutonCalendrierSpecifique"));
    const QList<QPair<QPushButton*, QString>> boutons = {{calendrier, QStringLiteral("FormCalendrier")},
                                                         {specifique, QStringLiteral("FormCalendrierSpecif")}};
    for (const auto& [bouton, fenetre] : boutons) {
        h->addWidget(bouton);
        // fenetre and machine are captured by value because they are gone once this function
        // returns, while the click comes later. With f as the context object, Qt drops the
        // connection when the form is destroyed.
        QObject::connect(bouton, &QPushButton::clicked, &f, [&f, fenetre, machine] {
            // The record is read at the time of the click, so the button follows the machine shown
            // without being reconnected. A number of 0, which toInt also gives for an empty field,
            // opens nothing.
            const auto [poste, atelier, libelle] = machine();
            if (f.services().ouvreCalendrier && poste > 0) {
                f.services().ouvreCalendrier(fenetre, poste, atelier, libelle);
            }
        });
    }
    // Enabled for a record written, by the right to open each window.
    const auto actualise = [&f, boutons] {
        // A record still being inserted does not count as written, so no calendar can be attached
        // to a number that may never be saved.
        const bool enregistre =
            f.dataset().Active() && !f.dataset().IsEmpty() && f.dataset().State() != db::DataSet::Etat::Insertion;
        for (const auto& [bouton, fenetre] : boutons) {
            // Without an ouvreCalendrier service the buttons stay disabled. Without a peutOuvrir
            // service no right is checked and the window counts as allowed.
            bouton->setEnabled(enregistre && f.services().ouvreCalendrier &&
                               (!f.services().peutOuvrir || f.services().peutOuvrir(fenetre)));
        }
    };
    // Both signals are needed: moving to another record can change the answer, and so can starting
    // or ending an insertion on the same one.
    QObject::connect(&f.gestion(), &saisie::TDBGestion2::OnChangeElement, &f, actualise);
    QObject::connect(&f.gestion(), &saisie::TDBGestion2::OnChangeEtat, &f, actualise);
    h->addStretch();
    formulaire->addRow(QString(), ligne);
    return {calendrier, specifique};
}

}  // namespace

TFormAtelier::TFormAtelier(TParametres& parametres, const ServicesFenetre& services, QWidget* parent)
    : TFormDescription(parametres, DescriptionReferentiel(QString::fromLatin1(kNom)), services, parent)
{
}

bool TFormAtelier::appliqueDroits(saisie::TDroitsFenetres& droits)
{
    const bool ouvrir = TFormDescription::appliqueDroits(droits);
    QStringList verrouilles;
    // With the right to modify only, every described column is locked except DEBUT_RESERVATION,
    // which stays open for entry.
    if (saisie::aDroit(droits.DroitsFenetre(QString::fromLatin1(kNom)), saisie::Droit::ModifierSeul)) {
        for (const saisie::ColonneFenetre& c : description().colonnes) {
            if (c.champ != QLatin1String("DEBUT_RESERVATION")) {
                verrouilles << c.champ;
            }
        }
    }
    // The call is made in both cases, with an empty list when the right does not apply, so the
    // locks follow the rights last given.
    liaison().verrouille(verrouilles);
    return ouvrir;
}

TFormMachine::TFormMachine(TParametres& parametres, const ServicesFenetre& services, QWidget* parent)
    : TFormDescription(parametres, DescriptionReferentiel(QString::fromLatin1(kNom)), services, parent)
{
    // The three values come from the columns of the machine shown. The label is trimmed because it
    // is passed on as display text.
    const auto boutons = boutonsCalendriers(*this, formulaire(), pageModification(), [this] {
        return std::make_tuple(dataset().valeur(QStringLiteral("N_POSTE")).toInt(),
                               dataset().valeur(QStringLiteral("C_ATELIER")).toInt(),
                               dataset().valeur(QStringLiteral("LIB_POSTE")).toString().trimmed());
    });
    m_calendrier = boutons.first;
    m_calendrierSpecifique = boutons.second;
}

bool TFormMachine::avantEcriture()
{
    // Only a change to an existing machine goes through the ordering. In other states the method
    // lets the save proceed at once.
    if (dataset().State() != db::DataSet::Etat::Modification) {
        return true;
    }
    // The database makes room at the machine's place in its workshop's order.
    return protege([this] { ordonne(); });
}

void TFormMachine::ordonne()
{
    db::Transaction transaction(*services().connexion);
    db::Requete requete(transaction,
                        QStringLiteral("SELECT IRESULT FROM SP_ORDRE_MACHINE(:C_ATELIER, :N_POSTE, :ORDRE)"));
    // The parameters bear the names of the columns they are filled from, so one loop serves both.
    for (const char* champ : {"C_ATELIER", "N_POSTE", "ORDRE"}) {
        requete.parametre(QString::fromLatin1(champ), dataset().valeur(QString::fromLatin1(champ)));
    }
    requete.execute();
    // In Firebird a selectable procedure does its work as its rows are fetched, so the row must be
    // fetched although IRESULT is not used. The statement is then released before the commit.
    requete.suivant();
    requete.libere();
    transaction.valide();
}

TFormGroupe::TFormGroupe(TParametres& parametres, const ServicesFenetre& services, QWidget* parent)
    : TFormDescription(parametres, DescriptionReferentiel(QString::fromLatin1(kNom)), services, parent)
{
    m_machines = new QListWidget(pageModification());
    m_machines->setObjectName(QStringLiteral("ListePostes"));
    m_machines->setMinimumHeight(180);
    formulaire()->addRow(QStringLiteral("Poste faisant partie\r\n   de ce groupe :"), m_machines);
    // Qt emits this signal for ticks set by code as well as by the user. m_affichage is raised
    // around the former, otherwise merely showing a group would put the form into modification.
    connect(m_machines, &QListWidget::itemChanged, this, [this] {
        if (m_affichage) {
            return;
        }
        // A tick made while the form is only displaying first tries to switch it to modification.
        // If that is refused, the ticks are read again so that the list does not show a change
        // that will not be saved.
        if (gestion().Etat() != saisie::TTypeEtat::teAjout && gestion().Etat() != saisie::TTypeEtat::teModif &&
            !gestion().Modifier(false)) {
            enregistrementChange();  // refused: the list shows the group again
            return;
        }
        m_modifiee = true;
    });
    connect(&gestion(), &saisie::TDBGestion2::OnClickAjouter, this, [this] {
        m_affichage = true;
        for (int i = 0; i < m_machines->count(); ++i) {
            m_machines->item(i)->setCheckState(Qt::Unchecked);
        }
        m_affichage = false;
        // The flag is raised even with no tick made, so the new group's list is written on saving,
        // be it empty.
        m_modifiee = true;
    });
    // Ticks are not part of the record, so cancelling must read them back from the database.
    connect(&gestion(), &saisie::TDBGestion2::OnClickAnnuler, this, [this] { enregistrementChange(); });
    // Every machine of the plant is listed: read each time the page is shown
    // (a machine added since is offered), never under the planner's ticks.
    connect(&onglets(), &QTabWidget::currentChanged, this, [this](int page) {
        // Page 1 carries the list. While a record is being entered the reload is skipped, as it
        // would wipe ticks not yet saved.
        if (page == 1 && !enEcriture()) {
            protege([this] {
                chargeMachines();
                enregistrementChange();
            });
        }
    });
    // A copy keeps the ticks of the group it comes from, and writes them.
    connect(&gestion(), &saisie::TDBGestion2::OnClickDupliquer, this, [this] { m_modifiee = true; });
}

void TFormGroupe::chargeMachines()
{
    // The read comes before m_affichage is raised, so if it throws, the flag is not left up and
    // the user's ticks are still noticed.
    const auto machines = saisie::LitLignesRecherche(
        *services().connexion, QStringLiteral("select N_POSTE, LIB_POSTE from SP_POSTE order by N_POSTE"));
    m_affichage = true;
    m_machines->clear();
    for (const auto& [poste, libelle] : machines) {
        // Constructed with the list as parent, the item is added to it and owned by it; clear then
        // deletes it.
        auto* item = new QListWidgetItem(libelle, m_machines);
        // The machine number travels in the item's user data, since the visible text is only the
        // label.
        item->setData(Qt::UserRole, poste.toInt());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_affichage = false;
}

void TFormGroupe::coche(int poste, bool oui)
{
    // The tick is set without raising m_affichage, so it goes through the same path as one made by
    // hand, including the switch to modification. An unknown number changes nothing.
    for (int i = 0; i < m_machines->count(); ++i) {
        if (m_machines->item(i)->data(Qt::UserRole).toInt() == poste) {
            m_machines->item(i)->setCheckState(oui ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void TFormGroupe::enregistrementChange()
{
    if (m_machines->count() == 0) {
        m_modifiee = false;
        return;  // not read yet: ticked when the page is shown
    }
    QSet<int> membres;
    // With no record, or one without a group code yet, the value is null: the query is skipped and
    // every machine is shown unticked.
    const QVariant groupe =
        dataset().Active() && !dataset().IsEmpty() ? dataset().valeur(QStringLiteral("C_GROUPE")) : QVariant();
    if (!groupe.isNull()) {
        db::Transaction transaction(*services().connexion);
        db::Requete requete(transaction, QStringLiteral("select N_POSTE, C_GROUPE from SP_GROUPE_POSTE where "
                                                        "C_GROUPE=:C_GROUPE order by N_POSTE"));
        requete.parametre(QStringLiteral("C_GROUPE"), groupe);
        requete.execute();
        while (requete.suivant()) {
            membres.insert(requete.valeur(0).toInt());
        }
        requete.libere();
        transaction.valide();
    }
    // By now the members have been read, so a failed query leaves the previous ticks and the flag
    // untouched.
    m_affichage = true;
    for (int i = 0; i < m_machines->count(); ++i) {
        QListWidgetItem* item = m_machines->item(i);
        item->setCheckState(membres.contains(item->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
    }
    m_affichage = false;
    m_modifiee = false;
}

void TFormGroupe::apresEcriture()
{
    // A save that touched only the fields of the record does not rewrite the members.
    if (!m_modifiee) {
        return;
    }
    // A failure keeps the ticks and the flag: the next save writes them.
    protege([this] { ecritMachines(); });
}

void TFormGroupe::ecritMachines()
{
    // The procedure receives the complete list and not the differences. Machines 3, 7 and 12 are
    // sent as "3|7|12", and a group without ticks as an empty text.
    QStringList postes;
    for (int i = 0; i < m_machines->count(); ++i) {
        if (m_machines->item(i)->checkState() == Qt::Checked) {
            postes << QString::number(m_machines->item(i)->data(Qt::UserRole).toInt());
        }
    }
    db::Transaction transaction(*services().connexion);
    db::Requete requete(transaction,
                        QStringLiteral("SELECT IRESULT FROM SP_CREATION_GROUPE_POSTE(:ICODEGROUPE, :CHLISTEPOSTE)"));
    requete.parametre(QStringLiteral("ICODEGROUPE"), dataset().valeur(QStringLiteral("C_GROUPE")));
    requete.parametre(QStringLiteral("CHLISTEPOSTE"), postes.join(u'|'));
    requete.execute();
    requete.suivant();
    requete.libere();
    transaction.valide();
    ++m_appels;
    // This comes after the commit: an exception further up leaves the flag raised. The signal is
    // sent last, so whoever reads the groups in response finds the new members.
    m_modifiee = false;
    Q_EMIT groupesModifies();
}

TFormOutil::TFormOutil(TParametres& parametres, const ServicesFenetre& services, QWidget* parent)
    : TFormDescription(parametres, DescriptionReferentiel(QString::fromLatin1(kNom)), services, parent)
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("PageHistorique"));
    auto* v = new QVBoxLayout(page);
    v->addWidget(new QLabel(QStringLiteral("Liste des machines sur lequel l'outil a été utilisé"), page));
    m_historique = new QListWidget(page);
    m_historique->setObjectName(QStringLiteral("ListeHistorique"));
    v->addWidget(m_historique, 1);
    onglets().addTab(page, QStringLiteral("Historique"));
    // The history is read when its tab is opened, as enregistrementChange does nothing while
    // another page is in front.
    connect(&onglets(), &QTabWidget::currentChanged, this, [this] { protege([this] { remplitHistorique(); }); });
}

void TFormOutil::enregistrementChange() { remplitHistorique(); }

void TFormOutil::remplitHistorique()
{
    // The history page was added as the third tab, so its index is 2. Moving through records on
    // the other pages thus costs no query.
    if (onglets().currentIndex() != 2) {
        return;  // filled when the page is shown
    }
    // Cleared before the checks, so the machines of the previous tool do not remain when there is
    // no record.
    m_historique->clear();
    const QVariant outil =
        dataset().Active() && !dataset().IsEmpty() ? dataset().valeur(QStringLiteral("C_OUTIL")) : QVariant();
    if (outil.isNull()) {
        return;
    }
    db::Transaction transaction(*services().connexion);
    db::Requete requete(transaction, QStringLiteral("select IPOSTE, CHPOSTE, DTUTILISATION from "
                                                    "SP_LISTE_MACHINE_OUTIL(:C_OUTIL) order by DTUTILISATION desc"));
    requete.parametre(QStringLiteral("C_OUTIL"), outil);
    requete.execute();
    while (requete.suivant()) {
        const QDateTime quand = DateHeureDe(requete.valeur(2));
        // The newest use comes first by the query's sort; an entry is the machine's label followed
        // by a time such as "   - 14/12/2026 08:00".
        m_historique->addItem(requete.valeur(1).toString().trimmed() + QStringLiteral("   - ") +
                              quand.toString(QStringLiteral("dd/MM/yyyy hh:mm")));
    }
    requete.libere();
    transaction.valide();
}

TFormSousTraitant::TFormSousTraitant(TParametres& parametres, const ServicesFenetre& services, QWidget* parent)
    : TFormDescription(parametres, DescriptionReferentiel(QString::fromLatin1(kNom)), services, parent)
{
    // A subcontractor is planned as a machine of the subcontracting workshop, numbered by its key.
    boutonsCalendriers(*this, formulaire(), pageModification(), [this] {
        // The key takes the place of the machine number and the workshop is the constant 9, so the
        // calendar buttons work here unchanged.
        return std::make_tuple(dataset().valeur(QStringLiteral("C_SOUS_TRAITANT")).toInt(), 9,
                               dataset().valeur(QStringLiteral("LIB_SOUS_TRAITANT")).toString().trimmed());
    });
}

saisie::TFormDescription* CreeFenetreReferentiel(const QString& nom, TParametres& parametres,
                                                 const ServicesFenetre& services, QWidget* parent)
{
    // The specific classes are tried before the list of descriptions, so a name found in both gets
    // the window with its own behaviour.
    if (nom == QLatin1String(TFormAtelier::kNom)) {
        return new TFormAtelier(parametres, services, parent);
    }
    if (nom == QLatin1String(TFormMachine::kNom)) {
        return new TFormMachine(parametres, services, parent);
    }
    if (nom == QLatin1String(TFormGroupe::kNom)) {
        return new TFormGroupe(parametres, services, parent);
    }
    if (nom == QLatin1String(TFormOutil::kNom)) {
        return new TFormOutil(parametres, services, parent);
    }
    if (nom == QLatin1String(TFormArticle::kNom)) {
        return new TFormArticle(parametres, services, parent);
    }
    if (nom == QLatin1String(TFormSousTraitant::kNom)) {
        return new TFormSousTraitant(parametres, services, parent);
    }
    for (const saisie::DescriptionFenetre& d : DescriptionsReferentiel()) {
        if (d.nom == nom) {
            return new saisie::TFormDescription(parametres, d, services, parent);
        }
    }
    // An unknown name gives a null pointer and no exception, so the caller has to test the result.
    return nullptr;
}

}  // namespace velt::planning
