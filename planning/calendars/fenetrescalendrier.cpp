/*
 * Holds the windows that edit calendar states, a machine's weekly change points, its dated special
 * periods, special days and teams, and the dialog that copies a calendar from another machine. A
 * description function fills a DescriptionFenetre with table, columns, order and wording, and
 * TFormDescription is constructed from it; the form classes add what a description does not cover,
 * through hooks run around a write and on a change of record. The weekly and special-period
 * windows keep their times in editors of their own, so avantEcriture has to move those values into
 * the dataset. The state, weekly and special-period windows then call rechargePlanning, when one
 * is set, so that the board follows.
 */
#include "fenetrescalendrier.h"

#include "core/dates.h"
#include "core/messages.h"
#include "dateheurewidgets.h"
#include "db/dataset.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "saisie/gestion.h"
#include "ui/boitesmessages.h"
#include "ui/saisie/controles.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

#include <cmath>

namespace velt::calendriers {

using saisie::ColonneFenetre;
using saisie::DescriptionFenetre;
using saisie::GenreControle;

namespace {

// Default text of obligatoire(), and also what the weekly window shows when its start time is
// empty.
const QString kTousObligatoires = msg("[cale03]Tous les champs sont obligatoire.");
const QString kEtats = QStringLiteral("SELECT C_ETAT_CAL, LIB_ETAT_CAL FROM SP_ETAT_CAL ORDER BY LIB_ETAT_CAL");
const QString kJours = QStringLiteral("SELECT C_JOUR, LIB_JOUR FROM SP_JOURNEE ORDER BY C_JOUR");
// A machine's week accepts day codes 1 to 7, while special days and teams use kJours and so may
// point to codes outside that range.
const QString kJoursSemaine =
    QStringLiteral("SELECT C_JOUR, LIB_JOUR FROM SP_JOURNEE WHERE C_JOUR BETWEEN 1 AND 7 ORDER BY C_JOUR");

// The state, week and period descriptions leave `grille` empty and follow the list with a
// ColonneLue column that carries the label; the others pass a title when the list itself should
// head a grid column.
ColonneFenetre liste(const char* champ, const QString& libelle, const QString& sql, const QString& grille = {})
{
    ColonneFenetre c = saisie::ColonneListe(QString::fromLatin1(champ), libelle, saisie::Recherche{sql, {}, {}});
    c.titreGrille = grille;
    return c;
}

// For a field whose value comes from elsewhere: N_POSTE gets a default, and the start and end
// times are set by the form's own editors.
ColonneFenetre masquee(const char* champ, GenreControle genre = GenreControle::Texte)
{
    ColonneFenetre c{QString::fromLatin1(champ), {}, genre};
    c.masquee = true;
    return c;
}

// Takes the column by value and hands back the changed copy, so calls can be nested inside a
// column list. The message itself marks the column as required; there is no separate flag.
ColonneFenetre obligatoire(ColonneFenetre c, const QString& message = kTousObligatoires)
{
    c.obligatoire = message;
    return c;
}

// Turns Motifs() into a lookup query without needing a table: RDB$DATABASE has a single row in
// Firebird, so each SELECT gives one constant line. The text begins "SELECT 0, 'Plein' FROM
// RDB$DATABASE UNION ALL SELECT 1, 'Transparent' ...". Names go between quotes unescaped, so a
// pattern name must not contain an apostrophe.
QString motifsSql()
{
    QStringList lignes;
    for (int i = 0; i < Motifs().size(); ++i) {
        lignes << QStringLiteral("SELECT %1, '%2' FROM RDB$DATABASE").arg(i).arg(Motifs().at(i));
    }
    return lignes.join(QStringLiteral(" UNION ALL "));
}

DescriptionFenetre etats()
{
    DescriptionFenetre d;
    d.nom = QString::fromLatin1(TFormEtatCalendrier::kNom);
    d.titre = QStringLiteral("Etat calendrier");
    d.liste = QStringLiteral("états");
    d.table = QStringLiteral("SP_ETAT_CAL");
    d.source = QStringLiteral("SP_VUEETAT_CAL");
    ColonneFenetre efficacite =
        liste("EFFICACITE", QStringLiteral("Etat :"),
              QStringLiteral("SELECT 100, 'ouvert' FROM RDB$DATABASE UNION ALL SELECT 0, 'fermé' FROM RDB$DATABASE"));
    efficacite.defaut = 0;  // a new state starts closed
    efficacite.obligatoire = QStringLiteral("L'état (ouvert ou fermé) est obligatoire");
    ColonneFenetre motif = liste("MOTIF", QStringLiteral("Motif :"), motifsSql());
    motif.obligatoire = QStringLiteral("Le motif est obligatoire");
    // Index 0 in Motifs(), "Plein".
    motif.defaut = 0;
    ColonneFenetre couleur = saisie::Colonne("COULEUR", QStringLiteral("Couleur :"), GenreControle::Couleur);
    couleur.defaut = 16777215;
    d.colonnes = {saisie::ColonneCle("C_ETAT_CAL"),
                  obligatoire(saisie::Colonne("LIB_ETAT_CAL", QStringLiteral("Libellé :"), GenreControle::Texte,
                                              QStringLiteral("Libellé")),
                              QStringLiteral("Le libellé est obligatoire")),
                  efficacite,
                  saisie::ColonneLue("LIB_EFFICACITE", QStringLiteral("Etat")),
                  motif,
                  saisie::ColonneLue("LIB_MOTIF", QStringLiteral("Motif")),
                  couleur};
    d.ordre = QStringLiteral("LIB_ETAT_CAL");
    d.confirmationSuppression = QStringLiteral("Etes-vous sûr de vouloir supprimer cet état ?");
    d.rapport = QStringLiteral("Etat calendrier");
    // Both machine calendars refer to a state by C_ETAT_CAL. Each entry gives the table, the
    // referring column, and the singular and plural nouns for its rows; another table that refers
    // to states would need its own entry.
    d.dependances = {{QStringLiteral("SP_CAL_POSTE"), QStringLiteral("C_ETAT_CAL"), QStringLiteral("horaire"),
                      QStringLiteral("horaires")},
                     {QStringLiteral("SP_CAL_PART_POSTE"), QStringLiteral("C_ETAT_CAL"),
                      QStringLiteral("période spécifique"), QStringLiteral("périodes spécifiques")}};
    d.ceRecord = QStringLiteral("de cet état");
    return d;
}

DescriptionFenetre joursParticuliers()
{
    DescriptionFenetre d;
    d.nom = QString::fromLatin1(TFormJourParticulier::kNom);
    d.titre = QStringLiteral("Equipe : jours particuliers");
    d.liste = QStringLiteral("jours particuliers");
    d.table = QStringLiteral("SP_JOUR_PARTICULIER");
    // The key is typed, not allocated: the date itself identifies the record, which is why
    // DATE_JOUR is marked as key below.
    d.allocation = saisie::AllocationCle::Saisie;
    ColonneFenetre date = obligatoire(saisie::Colonne("DATE_JOUR", QStringLiteral("Date :"), GenreControle::Texte,
                                                      QStringLiteral("Date particulière")));
    date.cle = true;
    d.colonnes = {date,
                  obligatoire(liste("C_JOUR", QStringLiteral("Code jour :"), kJours, QStringLiteral("Code jour")))};
    d.ordre = QStringLiteral("DATE_JOUR");
    d.confirmationSuppression = QStringLiteral("Etes-vous sûr de vouloir supprimer ce jour particulier ?");
    d.rapport = QStringLiteral("FormJourParticulier");
    return d;
}

DescriptionFenetre equipes()
{
    DescriptionFenetre d;
    d.nom = QString::fromLatin1(TFormEquipe::kNom);
    d.titre = QStringLiteral("Equipe");
    d.liste = QStringLiteral("équipes");
    d.table = QStringLiteral("SP_EQUIPE");
    d.allocation = saisie::AllocationCle::Saisie;
    ColonneFenetre atelier =
        obligatoire(liste("C_ATELIER", QStringLiteral("Atelier :"),
                          QStringLiteral("SELECT C_ATELIER, LIB_ATELIER FROM SP_ATELIER ORDER BY C_ATELIER")));
    ColonneFenetre jour = obligatoire(
        liste("C_JOUR", QStringLiteral("Journée/code jour :"), kJours, QStringLiteral("Journée/code jour")));
    ColonneFenetre equipe = obligatoire(saisie::Colonne("C_EQUIPE", QStringLiteral("Code équipe :"),
                                                        GenreControle::Entier, QStringLiteral("Code équipe")));
    equipe.minimum = 1;
    // The key has three parts: workshop, day code and team number. The loop goes through pointers
    // because the flag must be set on the variables themselves before they are copied into
    // d.colonnes; setting it afterwards would not reach the list.
    for (ColonneFenetre* c : {&atelier, &jour, &equipe}) {
        c->cle = true;
    }
    d.colonnes = {
        atelier,
        jour,
        equipe,
        saisie::Colonne("LIB_EQUIPE", QStringLiteral("Equipe :"), GenreControle::Texte, QStringLiteral("Equipe")),
        obligatoire(saisie::Colonne("HD_EQUIPE", QStringLiteral("Début équipe :"), GenreControle::Texte,
                                    QStringLiteral("Début équipe"))),
        obligatoire(saisie::Colonne("HF_EQUIPE", QStringLiteral("Fin équipe :"), GenreControle::Texte,
                                    QStringLiteral("Fin équipe")))};
    d.ordre = QStringLiteral("C_ATELIER, C_JOUR, HD_EQUIPE");
    d.confirmationSuppression = QStringLiteral("Etes-vous sûr de vouloir supprimer cette équipe ?");
    return d;
}

// A field for a time of day typed "hh:nn", placed on the form after `apres`.
QLineEdit* champHeure(QFormLayout* form, QWidget* page, const QString& nom, const QString& libelle, QWidget* apres)
{
    auto* edit = new QLineEdit(page);
    edit->setObjectName(nom);
    // In a Qt mask 9 is a required digit and 0 an optional one, so "7:30" can be typed as well as
    // "07:30". The colon is part of the mask and stays in text() even when nothing has been typed.
    edit->setInputMask(QStringLiteral("90:00;_"));
    edit->setMaximumWidth(90);
    // Without `apres` the row goes at the end of the form.
    int ligne = form->rowCount();
    QFormLayout::ItemRole role{};
    if (apres != nullptr) {
        // Replaces `ligne` with the row of `apres`. The widget must be the one placed directly in
        // the layout: for any other, Qt reports row -1 and the field would land at the top of the
        // form.
        form->getWidgetPosition(apres, &ligne, &role);
        ++ligne;
    }
    form->insertRow(ligne, libelle, edit);
    return edit;
}

// Whether a field typed "hh:nn" holds anything at all.
bool heureVide(const QLineEdit* edit)
{
    // An untouched field reads ":" because of its mask, so the colon has to go before testing for
    // emptiness. remove() changes the string in place, hence the local copy.
    QString t = edit->text();
    return t.remove(u':').trimmed().isEmpty();
}

// The inverse of HeureSaisie for display: 0.3125 gives "07:30". A null stays an empty text, so it
// cannot be mistaken for midnight, which is 0 and shows as "00:00".
QString texteHeure(const QVariant& v)
{
    if (v.isNull()) {
        return {};
    }
    return depuisDateTime(v.toDouble()).time().toString(QStringLiteral("hh:mm"));
}

// The workshop's machines: (number, label).
QList<QPair<int, QString>> machinesAtelier(db::Connexion& connexion, int atelier)
{
    QList<QPair<int, QString>> machines;
    db::Transaction t(connexion, db::Transaction::Acces::Lecture);
    db::Requete r(t, QStringLiteral("select N_POSTE, LIB_POSTE from SP_POSTE WHERE C_ATELIER=:iCodeAtelier order by "
                                    "C_ATELIER, ORDRE, N_POSTE"));
    r.parametre(QStringLiteral("iCodeAtelier"), atelier);
    r.execute();
    while (r.suivant()) {
        machines.append({r.valeur(0).toInt(), r.valeur(1).toString().trimmed()});
    }
    // The query is released while its transaction is still open, then the transaction is
    // committed; the other queries here keep the same order.
    r.libere();
    t.valide();
    return machines;
}

// Reads the first column of the first row, so `sql` has to be a single-value query such as SELECT
// COUNT(*).
int compte(db::Connexion& connexion, const QString& sql)
{
    return db::LitLignes(connexion, sql).value(0).value(0).toInt();
}

// The bottom of a calendar window's record page: "Dupliquer..." opens the copy dialog.
QPushButton* boutonDuplication(QFormLayout* form, QWidget* page)
{
    // The click is left for the caller to connect, since the two calendar windows open the dialog
    // in different modes.
    auto* bouton = new QPushButton(QStringLiteral("Dupliquer le calendrier d'une autre machine..."), page);
    bouton->setObjectName(QStringLiteral("BoutonDupliquer"));
    form->addRow(QString(), bouton);
    return bouton;
}

}  // namespace

// The position in this list is what the MOTIF field stores, through motifsSql(). Inserting or
// reordering names would change the pattern of states already saved, and kMotifTransparent must
// keep matching the place of "Transparent".
const QStringList& Motifs()
{
    static const QStringList motifs = {
        QStringLiteral("Plein"),
        QStringLiteral("Transparent"),
        QStringLiteral("Hachures horizontales"),
        QStringLiteral("Hachures verticales"),
        QStringLiteral("Hachures diagonales \\"),
        QStringLiteral("Hachures diagonales //"),
        QStringLiteral("Quadrillage +"),
        QStringLiteral("Quadrillage diagonale X"),
        QStringLiteral("Quadrillage diagonale mince"),
    };
    return motifs;
}

const DescriptionFenetre& DescriptionEtatCalendrier()
{
    // Built once, on first use, and shared: this description depends on no machine. The two
    // machine calendars take a number and are therefore built again and returned by value.
    static const DescriptionFenetre d = etats();
    return d;
}

const DescriptionFenetre& DescriptionJourParticulier()
{
    static const DescriptionFenetre d = joursParticuliers();
    return d;
}

const DescriptionFenetre& DescriptionEquipe()
{
    static const DescriptionFenetre d = equipes();
    return d;
}

DescriptionFenetre DescriptionCalendrier(int poste)
{
    DescriptionFenetre d;
    d.nom = QString::fromLatin1(TFormCalendrier::kNom);
    d.liste = QStringLiteral("horaires");
    d.table = QStringLiteral("SP_CAL_POSTE");
    d.source = QStringLiteral("SP_VUECAL_POSTE");
    ColonneFenetre machine = masquee("N_POSTE", GenreControle::Entier);
    // The same number fills new rows here and filters the rows read in d.condition. For machine
    // 12, new records get N_POSTE 12 and the window lists "N_POSTE = 12"; if the two differed, a
    // row just added would vanish from the list.
    machine.defaut = poste;
    ColonneFenetre debut = masquee("H_DEBUT");  // typed "hh:nn" in a field of its own
    debut.titreGrille = QStringLiteral("Début");
    d.colonnes = {saisie::ColonneCle("C_CAL_POSTE"),
                  machine,
                  obligatoire(liste("C_JOUR", QStringLiteral("Journée :"), kJoursSemaine)),
                  saisie::ColonneLue("LIB_JOUR", QStringLiteral("Journée")),
                  debut,
                  obligatoire(liste("C_ETAT_CAL", QStringLiteral("Etat :"), kEtats)),
                  saisie::ColonneLue("LIB_ETAT_CAL", QStringLiteral("Etat")),
                  saisie::ColonneTexte("OBSERVATION", QStringLiteral("Observation :"))};
    d.condition = QStringLiteral("N_POSTE = %1").arg(poste);
    // Day then time is the order in which change points take effect: each one lasts until the next
    // begins.
    d.ordre = QStringLiteral("C_JOUR, H_DEBUT");
    d.confirmationSuppression = msg("[cale02]Etes-vous sûr de vouloir supprimer ce calendrier ?");
    return d;
}

DescriptionFenetre DescriptionCalendrierSpecif(int poste)
{
    DescriptionFenetre d;
    d.nom = QString::fromLatin1(TFormCalendrierSpecif::kNom);
    d.liste = QStringLiteral("périodes");
    d.table = QStringLiteral("SP_CAL_PART_POSTE");
    d.source = QStringLiteral("SP_VUECAL_PART_POSTE");
    ColonneFenetre machine = masquee("N_POSTE", GenreControle::Entier);
    machine.defaut = poste;
    // Start and end are whole dates with a time, chosen in pickers the form adds. They carry no
    // required message here, because TFormCalendrierSpecif::avantEcriture checks them itself.
    ColonneFenetre debut = masquee("DH_DEBUT");
    debut.titreGrille = QStringLiteral("Début");
    ColonneFenetre fin = masquee("DH_FIN");
    fin.titreGrille = QStringLiteral("Fin");
    d.colonnes = {saisie::ColonneCle("C_CAL_PART_POSTE"),
                  machine,
                  debut,
                  fin,
                  obligatoire(liste("C_ETAT_CAL", QStringLiteral("Etat :"), kEtats)),
                  saisie::ColonneLue("LIB_ETAT_CAL", QStringLiteral("Etat")),
                  saisie::Colonne("OBSERVATION", QStringLiteral("Observation :"), GenreControle::Texte,
                                  QStringLiteral("Observation"))};
    d.condition = QStringLiteral("N_POSTE = %1").arg(poste);
    d.ordre = QStringLiteral("DH_DEBUT");
    d.confirmationSuppression = QStringLiteral("Etes-vous sûr de vouloir supprimer ce calendrier ?");
    return d;
}

// Tries two-digit hours, then one-digit ones. "07:30" is 27,000,000 ms after midnight, divided by
// 86,400,000 ms in a day, so 0.3125. Midnight and an unreadable text such as "25:00" both give 0,
// so a caller that must tell an empty field apart has to test it beforehand.
double HeureSaisie(const QString& texte)
{
    const QString t = texte.trimmed();
    QTime heure = QTime::fromString(t, QStringLiteral("hh:mm"));
    if (!heure.isValid()) {
        heure = QTime::fromString(t, QStringLiteral("h:mm"));
    }
    return heure.isValid() ? heure.msecsSinceStartOfDay() / 86400000.0 : 0.0;
}

// --- calendar states ----------------------------------------------------------

TFormEtatCalendrier::TFormEtatCalendrier(TParametres& parametres, const ServicesCalendrier& services, QWidget* parent)
    : TFormDescription(parametres, DescriptionEtatCalendrier(), services, parent)
{
    // A transparent state has no colour to choose.
    connect(liste(QStringLiteral("MOTIF")), &QComboBox::currentIndexChanged, this,
            &TFormEtatCalendrier::afficheCouleur);
}

// Goes by the pattern currently selected in the list, not by the stored record, so the colour
// appears or disappears while the user is still choosing.
void TFormEtatCalendrier::afficheCouleur()
{
    const bool transparent = liste(QStringLiteral("MOTIF"))->currentData().toInt() == kMotifTransparent;
    QWidget* couleur = controle(QStringLiteral("COULEUR"));
    // Hides the widget around the control, so that nothing of the colour field is left on its row;
    // the label is a separate widget, found by its object name.
    couleur->parentWidget()->setVisible(!transparent);
    if (QWidget* titre = findChild<QWidget*>(QStringLiteral("LabelCOULEUR"))) {
        titre->setVisible(!transparent);
    }
}

// Needed besides the signal: Qt emits currentIndexChanged only when the index differs, so moving
// between records with the same pattern may send nothing.
void TFormEtatCalendrier::enregistrementChange() { afficheCouleur(); }

void TFormEtatCalendrier::apresEcriture()
{
    // Calling an empty std::function throws, so a window opened without a board must skip this.
    if (rechargePlanning) {
        rechargePlanning();
    }
}

// --- a machine's week -----------------------------------------------------------

TFormCalendrier::TFormCalendrier(TParametres& parametres, const ServicesCalendrier& services, int poste, int atelier,
                                 const QString& libelle, QWidget* parent)
    : TFormDescription(parametres, DescriptionCalendrier(poste), services, parent), m_poste(poste), m_atelier(atelier)
{
    setWindowTitle(msg("[cale05]Calendrier du poste ") + u'"' + libelle + u'"');
    // The form layout holds the widget around C_JOUR's control, not the control itself, so that
    // parent is what gives the row to insert after.
    m_heure = champHeure(formulaire(), pageModification(), QStringLiteral("EditH_DEBUT"), QStringLiteral("Début :"),
                         controle(QStringLiteral("C_JOUR"))->parentWidget());
    // Typing a time starts a modification, as any field does.
    connect(m_heure, &QLineEdit::textEdited, this, [this] {
        if (!enEcriture()) {
            // The typed text is kept aside because starting the modification can run `affiche`,
            // which would put the stored time back. textEdited fires on user typing and not on
            // setText(), so restoring the text does not come back here.
            const QString tape = m_heure->text();
            if (gestion().Modifier(false)) {
                m_heure->setText(tape);
            }
        }
    });
    // Shows the stored time, and only outside a write, or it would wipe what is being typed. A
    // closed or empty dataset leaves the field blank.
    const auto affiche = [this] {
        if (!enEcriture()) {
            const bool ouvert = dataset().Active() && !dataset().IsEmpty();
            m_heure->setText(ouvert ? texteHeure(dataset().valeur(QStringLiteral("H_DEBUT"))) : QString());
        }
    };
    connect(&gestion(), &saisie::TDBGestion2::OnChangeElement, this, affiche);
    // The change of state matters as much as the change of record: when a modification ends on the
    // same row, this is what brings the stored time back into the field.
    connect(&gestion(), &saisie::TDBGestion2::OnChangeEtat, this, affiche);
    // A new change point has no time yet; a copy keeps the one it copies.
    connect(&gestion(), &saisie::TDBGestion2::OnClickAjouter, m_heure, &QLineEdit::clear);
    auto* remarque = new QLabel(
        QStringLiteral("Remarque : l'horaire commence à l'heure spécifié et va jusqu'au début de l'horaire suivant"),
        pageModification());
    formulaire()->addRow(QString(), remarque);
    // The qualified name is required: the class has a getter called boutonDuplication() that hides
    // the free function.
    m_duplication = calendriers::boutonDuplication(formulaire(), pageModification());
    connect(m_duplication, &QPushButton::clicked, this, [this] { duplique(); });
    // A deletion reloads the board directly, without the count of rows made after a save.
    connect(&dataset(), &db::DataSet::apresSuppression, this, [this] { apresChangement(); });
}

bool TFormCalendrier::avantEcriture()
{
    // Must come before the conversion: HeureSaisie would turn an empty field into 0, which is a
    // valid midnight.
    if (heureVide(m_heure)) {
        services().interface->avertissement(kTousObligatoires);
        return false;
    }
    // A time that does not read as one is kept as midnight, and shown so.
    dataset().setValeur(QStringLiteral("H_DEBUT"), HeureSaisie(m_heure->text()));
    return true;
}

// duplique() calls this too, so a copied calendar passes the same test: one row leaves the board
// as it is, two or more reload it.
void TFormCalendrier::apresEcriture()
{
    // One change point alone is no calendar yet: the board waits for the next.
    if (compte(*services().connexion,
               QStringLiteral("SELECT COUNT(*) FROM SP_CAL_POSTE WHERE N_POSTE = %1").arg(m_poste)) > 1) {
        apresChangement();
    }
}

void TFormCalendrier::apresChangement()
{
    if (rechargePlanning) {
        rechargePlanning();
    }
}

int TFormCalendrier::duplique(const std::function<int(QDialog&)>& execute)
{
    TFormDupliqueCalendrier dialogue(*services().connexion, *services().interface,
                                     TFormDupliqueCalendrier::Mode::Hebdomadaire, m_poste, m_atelier, this);
    // A supplied `execute` stands in for the modal exec(), and its return value is treated in
    // exactly the same way.
    const int resultat = execute ? execute(dialogue) : dialogue.exec();
    if (resultat == QDialog::Accepted) {
        // The stored procedure changed the rows without going through this dataset, so they have
        // to be read again before they are shown.
        protege([this] { gestion().Rafraichir(); });
        apresEcriture();
    }
    return resultat;
}

// Asks for confirmation when the machine is left with exactly one change point. No rows at all
// means no calendar, and the window closes without a question. During a write the check is skipped
// and the base class handles the closing.
void TFormCalendrier::closeEvent(QCloseEvent* event)
{
    if (!enEcriture()) {
        // Starts at 0 so that, if protege returns without a count, the window can still be closed.
        int lignes = 0;
        protege([this, &lignes] {
            lignes = compte(*services().connexion,
                            QStringLiteral("SELECT COUNT(*) FROM SP_CAL_POSTE WHERE N_POSTE = %1").arg(m_poste));
        });
        if (lignes == 1 && !services().interface->question(
                               msg("[cale01]Attention : il n'y a qu'un état défini pour cette machine. Celà risque "
                                   "de poser des problèmes.\n\rFermer cette fenêtre ?"))) {
            // Ignoring the event keeps the window open; returning here also keeps the base class
            // from processing the close.
            event->ignore();
            return;
        }
    }
    TFormDescription::closeEvent(event);
}

// --- a machine's special periods ------------------------------------------------

TFormCalendrierSpecif::TFormCalendrierSpecif(TParametres& parametres, const ServicesCalendrier& services, int poste,
                                             int atelier, bool copie, const QString& libelle, QWidget* parent)
    : TFormDescription(parametres, DescriptionCalendrierSpecif(poste), services, parent),
      m_poste(poste),
      m_atelier(atelier),
      m_copie(copie)
{
    setWindowTitle(QStringLiteral("Calendrier spécifique du poste ") + u'"' + libelle + u'"');
    // The order of these calls sets the layout: the dates take the first two rows, the copy panel
    // is added at the bottom, and the duplication button goes below it.
    construitDates();
    construitCopie();
    auto* bouton = boutonDuplication(formulaire(), pageModification());
    connect(bouton, &QPushButton::clicked, this, [this] { duplique(); });
    const auto ajout = [this] {
        // Remembered until apresEcriture, which offers copies for a new period but not for a
        // modified one.
        m_ajout = true;
        // A new period shows its own dates (none, or the copy's), not the last record's.
        m_debut->setDateHeure(dataset().valeur(QStringLiteral("DH_DEBUT")).toDouble());
        m_fin->setDateHeure(dataset().valeur(QStringLiteral("DH_FIN")).toDouble());
        // m_copie decides whether this window offers to copy a new period to other machines and
        // days. The list is refilled for each addition, so it starts with nothing ticked.
        if (m_copie) {
            protege([this] { chargeMachines(); });
            m_panneau->show();
        }
    };
    connect(&gestion(), &saisie::TDBGestion2::OnClickAjouter, this, ajout);
    connect(&gestion(), &saisie::TDBGestion2::OnClickDupliquer, this, ajout);
    connect(&dataset(), &db::DataSet::apresSuppression, this, [this] {
        if (rechargePlanning) {
            rechargePlanning();
        }
    });
}

void TFormCalendrierSpecif::construitDates()
{
    m_debut = new TComboDateHeure(pageModification());
    m_debut->setObjectName(QStringLiteral("EditDH_DEBUT"));
    m_fin = new TComboDateHeure(pageModification());
    m_fin->setObjectName(QStringLiteral("EditDH_FIN"));
    formulaire()->insertRow(0, QStringLiteral("Début :"), m_debut);
    formulaire()->insertRow(1, QStringLiteral("Fin :"), m_fin);
    // The picker has already changed when this runs; choisitDebut either takes the value into the
    // record or puts the old one back.
    connect(m_debut, &TComboDateHeure::OnModif, this, [this] { choisitDebut(m_debut->DateHeure()); });
    connect(m_fin, &TComboDateHeure::OnModif, this, [this] { choisitFin(m_fin->DateHeure()); });
}

void TFormCalendrierSpecif::construitCopie()
{
    m_panneau = new QGroupBox(QStringLiteral("Dupliquer sur :"), pageModification());
    m_panneau->setObjectName(QStringLiteral("PanneauCopie"));
    auto* h = new QHBoxLayout(m_panneau);
    auto* gauche = new QVBoxLayout;
    m_machines = new QListWidget(m_panneau);
    m_machines->setObjectName(QStringLiteral("ListeMachines"));
    gauche->addWidget(m_machines);
    auto* boutons = new QHBoxLayout;
    auto* toutes = new QPushButton(QStringLiteral("Toutes"), m_panneau);
    auto* aucune = new QPushButton(QStringLiteral("Aucune"), m_panneau);
    boutons->addWidget(toutes);
    boutons->addWidget(aucune);
    gauche->addLayout(boutons);
    h->addLayout(gauche, 1);
    auto* jours = new QVBoxLayout;
    // Sunday comes first because m_jours is indexed by day number minus one, with 1 for Sunday and
    // 7 for Saturday. copiesDemandees, apresEcriture and jour() rely on this order.
    const QStringList noms = {QStringLiteral("Dimanche"), QStringLiteral("Lundi"), QStringLiteral("Mardi"),
                              QStringLiteral("Mercredi"), QStringLiteral("Jeudi"), QStringLiteral("Vendredi"),
                              QStringLiteral("Samedi")};
    for (int i = 0; i < noms.size(); ++i) {
        auto* c = new QCheckBox(noms.at(i), m_panneau);
        c->setObjectName(QStringLiteral("Jour%1").arg(i + 1));
        m_jours << c;
        jours->addWidget(c);
    }
    jours->addStretch();
    h->addLayout(jours);
    const auto coche = [this](bool oui) {
        for (int i = 0; i < m_machines->count(); ++i) {
            m_machines->item(i)->setCheckState(oui ? Qt::Checked : Qt::Unchecked);
        }
    };
    connect(toutes, &QPushButton::clicked, this, [coche] { coche(true); });
    connect(aucune, &QPushButton::clicked, this, [coche] { coche(false); });
    formulaire()->addRow(m_panneau);
    // Stays hidden until a period is added; apresEcriture also reads this state to know whether
    // copies were on offer.
    m_panneau->hide();
}

void TFormCalendrierSpecif::chargeMachines()
{
    m_machines->clear();
    for (const auto& [numero, libelle] : machinesAtelier(*services().connexion, m_atelier)) {
        auto* item = new QListWidgetItem(QStringLiteral("%1=%2").arg(numero).arg(libelle), m_machines);
        // The number is stored with the item, so the "number=label" text never has to be parsed.
        item->setData(Qt::UserRole, numero);
        // Qt draws a check box on a list item once a check state has been set, so this call is
        // needed even for an unticked one.
        item->setCheckState(Qt::Unchecked);
    }
    for (QCheckBox* c : m_jours) {
        c->setChecked(false);
    }
}

// The pickers are not bound to the dataset, so they are filled when the window appears and not
// just when the record changes.
void TFormCalendrierSpecif::showEvent(QShowEvent* event)
{
    TFormDescription::showEvent(event);
    enregistrementChange();
}

// Copies the record's dates into the pickers; 0 stands for no date, and a null value also reads as
// 0.
void TFormCalendrierSpecif::enregistrementChange()
{
    const bool ouvert = dataset().Active() && !dataset().IsEmpty();
    m_debut->setDateHeure(ouvert ? dataset().valeur(QStringLiteral("DH_DEBUT")).toDouble() : 0);
    m_fin->setDateHeure(ouvert ? dataset().valeur(QStringLiteral("DH_FIN")).toDouble() : 0);
}

// The first choice made outside a write starts a modification. If that is refused, both pickers
// return to the record's dates, so the window does not show a value that was not taken.
void TFormCalendrierSpecif::choisitDebut(double dateHeure)
{
    if (!enEcriture() && !gestion().Modifier(false)) {
        enregistrementChange();
        return;
    }
    // Set again because starting the modification may have refreshed the pickers from the record.
    m_debut->setDateHeure(dateHeure);
    dataset().setValeur(QStringLiteral("DH_DEBUT"), dateHeure);
    // An empty end starts where the period starts.
    if (m_fin->DateHeure() <= 0) {
        m_fin->setDateHeure(dateHeure);
        dataset().setValeur(QStringLiteral("DH_FIN"), dateHeure);
    }
}

// Leaves the start alone even when the end falls before it; the order of the two is checked on
// saving, so they can be changed one after the other.
void TFormCalendrierSpecif::choisitFin(double dateHeure)
{
    if (!enEcriture() && !gestion().Modifier(false)) {
        enregistrementChange();
        return;
    }
    m_fin->setDateHeure(dateHeure);
    dataset().setValeur(QStringLiteral("DH_FIN"), dateHeure);
}

bool TFormCalendrierSpecif::avantEcriture()
{
    const double debut = m_debut->DateHeure();
    const double fin = m_fin->DateHeure();
    // A picker without a date gives 0 or less, hence the comparison.
    if (debut <= 0 || fin <= 0 || dataset().valeur(QStringLiteral("C_ETAT_CAL")).isNull()) {
        services().interface->avertissement(QStringLiteral("Tous les champs sont obligatoire."));
        return false;
    }
    // Equal dates are refused as well, so a saved period has a length above zero.
    if (debut >= fin) {
        services().interface->bip();
        services().interface->avertissement(QStringLiteral("Le début de la période doit être avant sa fin."));
        return false;
    }
    // Writes what the pickers show, so the saved row matches the window even when no picker was
    // touched, as with a duplicated period.
    dataset().setValeur(QStringLiteral("DH_DEBUT"), debut);
    dataset().setValeur(QStringLiteral("DH_FIN"), fin);
    return true;
}

// Combines machines and days within the Sunday-to-Saturday week of the start. For machine 5, a
// period starting on a Wednesday (d = 4), with Monday, Friday and machine 8 ticked, gives (5,-2),
// (5,2), (8,-2), (8,0) and (8,2).
QList<QPair<int, int>> TFormCalendrierSpecif::copiesDemandees(double debut) const
{
    // Qt counts Monday as 1 and Sunday as 7. The remainder turns Sunday into 0, then 1 is added:
    // Sunday 1, Monday 2, Saturday 7.
    const int d = depuisDateTime(debut).date().dayOfWeek() % 7 + 1;  // 1 Sunday .. 7 Saturday
    // The window's own machine always takes part, so ticking days alone copies the period within
    // its calendar. It may also be ticked in the list, hence the test for duplicates below.
    QList<int> machines{m_poste};
    for (int i = 0; i < m_machines->count(); ++i) {
        const int numero = m_machines->item(i)->data(Qt::UserRole).toInt();
        if (m_machines->item(i)->checkState() == Qt::Checked && !machines.contains(numero)) {
            machines << numero;
        }
    }
    QList<QPair<int, int>> copies;
    for (int machine : machines) {
        for (int j = 1; j <= 7; ++j) {
            // The start's own day counts whether ticked or not, so ticking a machine alone is
            // enough. The own machine on that day is left out: it is the period just saved.
            if ((j == d || m_jours.at(j - 1)->isChecked()) && !(machine == m_poste && j == d)) {
                copies.append({machine, j - d});
            }
        }
    }
    return copies;
}

void TFormCalendrierSpecif::apresEcriture()
{
    const bool ajout = m_ajout;
    // Cleared at once, so that a later save of a modification does not offer the copies again.
    m_ajout = false;
    const double debut = dataset().valeur(QStringLiteral("DH_DEBUT")).toDouble();
    const int d = depuisDateTime(debut).date().dayOfWeek() % 7 + 1;
    m_jours.at(d - 1)->setChecked(true);
    // isHidden() tells whether the panel itself was hidden; isVisible() would also be false
    // whenever a parent widget is not on screen.
    const QList<QPair<int, int>> copies =
        ajout && !m_panneau->isHidden() ? copiesDemandees(debut) : QList<QPair<int, int>>{};
    if (!copies.isEmpty() && services().interface->question(QStringLiteral(
                                 "Duppliquer ce calendrier sur les machines et/ou jours sélectionnés ?"))) {
        copie(dataset().valeur(QStringLiteral("C_CAL_PART_POSTE")).toInt(), debut);
    }
    m_panneau->hide();
    // Comes after the copies, so one reload of the board shows the saved period and its
    // duplicates.
    if (rechargePlanning) {
        rechargePlanning();
    }
}

void TFormCalendrierSpecif::copie(int cle, double debut)
{
    const QList<QPair<int, int>> copies = copiesDemandees(debut);
    // Every copy or none: one transaction.
    protege([this, cle, &copies] {
        // An error on any machine leaves the block before valide(), so the copies already made in
        // this transaction are not committed.
        db::Transaction t(*services().connexion);
        db::Requete r(t, QStringLiteral("SELECT IRESULT FROM SP_DUPLIQUE_CAL_AUTRE_MACHINE(?, ?, ?, ?)"));
        for (const auto& [machine, decalage] : copies) {
            r.parametre(0, cle);
            r.parametre(1, -1);
            r.parametre(2, machine);
            r.parametre(3, decalage);
            r.execute();
            // A Firebird procedure called through SELECT does its work as its rows are fetched, so
            // the fetch is required even though the result is not used.
            r.suivant();
            // Closes the cursor so the same query can run again with the next machine and offset.
            r.ferme();
        }
        r.libere();
        t.valide();
    });
    protege([this] { gestion().Rafraichir(); });
}

// Unlike the weekly window, this reloads the board after any accepted copy, with no minimum number
// of rows.
int TFormCalendrierSpecif::duplique(const std::function<int(QDialog&)>& execute)
{
    TFormDupliqueCalendrier dialogue(*services().connexion, *services().interface,
                                     TFormDupliqueCalendrier::Mode::Specifique, m_poste, m_atelier, this);
    const int resultat = execute ? execute(dialogue) : dialogue.exec();
    if (resultat == QDialog::Accepted) {
        protege([this] { gestion().Rafraichir(); });
        if (rechargePlanning) {
            rechargePlanning();
        }
    }
    return resultat;
}

// --- the copy of a calendar -------------------------------------------------------

TFormDupliqueCalendrier::TFormDupliqueCalendrier(db::Connexion& connexion, saisie::InterfaceGestion& interface,
                                                 Mode mode, int poste, int atelier, QWidget* parent)
    : QDialog(parent), m_connexion(connexion), m_interface(interface), m_mode(mode), m_poste(poste)
{
    setObjectName(QStringLiteral("FormDupliqueCalendrier"));
    setWindowTitle(QStringLiteral("Duplication de calendrier"));
    auto* v = new QVBoxLayout(this);
    auto* texte = new QLabel(
        QStringLiteral("Sélectionnez la machine à partir de laquelle vous voulez copier le calendrier.\r\nRemarque : "
                       "tout le calendrier actuel sera remplacé par celui de la machine sélectionnée."),
        this);
    texte->setWordWrap(true);
    v->addWidget(texte);
    m_machines = new QListWidget(this);
    m_machines->setObjectName(QStringLiteral("ListeMachines"));
    v->addWidget(m_machines, 1);
    // A database error is reported here and goes no further, so the dialog still opens, with
    // whatever machines were read before the failure.
    try {
        db::Transaction t(connexion, db::Transaction::Acces::Lecture);
        db::Requete r(
            t,
            QStringLiteral("select N_POSTE, LIB_POSTE from SP_POSTE where C_ATELIER=%1 order by N_POSTE").arg(atelier));
        r.execute();
        while (r.suivant()) {
            const int numero = r.valeur(0).toInt();
            if (numero != poste) {  // a machine's calendar is not copied onto itself
                auto* item = new QListWidgetItem(
                    QStringLiteral("%1 - %2").arg(numero).arg(r.valeur(1).toString().trimmed()), m_machines);
                item->setData(Qt::UserRole, numero);
            }
        }
        r.libere();
        t.valide();
    } catch (const db::ErreurBase& e) {
        m_interface.avertissement(e.message());
    }
    QDialogButtonBox* boutons = BoutonsValiderAnnuler(*this, [this] { return valide(); });
    v->addWidget(boutons);
    resize(420, 360);
}

// Runs the copy and returns true once it is committed. With no machine selected it returns false
// without a message; on a database error it shows the error and returns false.
bool TFormDupliqueCalendrier::valide()
{
    // Only a machine the planner chose: the list's keyboard cursor is no choice.
    const QList<QListWidgetItem*> choisies = m_machines->selectedItems();
    if (choisies.isEmpty()) {
        return false;
    }
    // The list keeps Qt's default single selection, so the first item is the sole one.
    const int source = choisies.front()->data(Qt::UserRole).toInt();
    try {
        db::Transaction t(m_connexion);
        // Both procedures take the same two parameters, the machine copied from and the machine
        // replaced. The mode decides whether the week or the special periods are copied.
        db::Requete r(t, m_mode == Mode::Hebdomadaire
                             ? QStringLiteral("SELECT BRESULT FROM SP_DUPLIQUE_CALENDRIER(?, ?)")
                             : QStringLiteral("SELECT BRESULT FROM SP_DUPLIQUE_CALENDRIER_PART(?, ?)"));
        r.parametre(0, source);
        // The target comes second. Swapping the two would overwrite the calendar of the machine
        // chosen as the model.
        r.parametre(1, m_poste);
        r.execute();
        // As in copie(), the fetch is what makes the procedure run through.
        r.suivant();
        r.libere();
        t.valide();
    } catch (const db::ErreurBase& e) {
        m_interface.avertissement(e.message());
        return false;
    }
    return true;
}

// --- special days and teams ------------------------------------------------------

TFormJourParticulier::TFormJourParticulier(TParametres& parametres, const ServicesCalendrier& services, QWidget* parent)
    : TFormDescription(parametres, DescriptionJourParticulier(), services, parent)
{
}

// Watches the two hour fields for typing. textEdited is not emitted when a record fills them, so
// moving through the teams does not count as a change; retyping the same hour does.
TFormEquipe::TFormEquipe(TParametres& parametres, const ServicesCalendrier& services, QWidget* parent)
    : TFormDescription(parametres, DescriptionEquipe(), services, parent)
{
    for (const char* nom : {"HD_EQUIPE", "HF_EQUIPE"}) {
        connect(champ(QString::fromLatin1(nom)), &QLineEdit::textEdited, this, [this] { m_heuresTapees = true; });
    }
}

// Hours typed for one record must not trigger the warning on another.
void TFormEquipe::enregistrementChange() { m_heuresTapees = false; }

// The question concerns existing teams whose hours were typed; a new team, or a change of label
// alone, is saved without it.
bool TFormEquipe::avantEcriture()
{
    // Reports count production per team by its hours: changing them rewrites the past.
    if (dataset().State() == db::DataSet::Etat::Modification && m_heuresTapees &&
        !services().interface->question(
            QStringLiteral("Attention : si vous modifiez les heures des équipes déja existante, les rapports risques "
                           "de ne plus fonctionner. Il est préférable de créer une nouvelle équipe.\n\rVoulez-vous "
                           "qua&nd même valider la modification ?"))) {
        // The flag stays set after a refusal, so a second attempt to save asks again.
        return false;
    }
    m_heuresTapees = false;
    return true;
}

}  // namespace velt::calendriers
