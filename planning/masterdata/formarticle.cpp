/*
 * Edits articles and, for each one, its routing: the numbered steps kept in a memory dataset under
 * a second navigator. chargeGamme reads the steps of the shown article, remplitGamme rebuilds the
 * memory from a list of rows, and the step handlers check, renumber and reorder them there. The
 * database sees step changes only in apresEcriture, which sends the deleted keys and then each
 * remaining row through one stored procedure. Three flags steer this: m_modifiee (something is to
 * be written), m_duplication (the rows are a copy's) and m_chargement (the code itself is changing
 * the rows, so guards stand aside). The step navigator puts the article into modification first,
 * so a step change always goes with an article save.
 */
#include "masterdata/formarticle.h"

#include "db/dataset.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "saisie/droits.h"
#include "saisie/gestion.h"
#include "ui/saisie/barregestion.h"
#include "ui/saisie/controles.h"
#include "ui/saisie/grilleplus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velt::planning {

using saisie::ColonneFenetre;
using saisie::DescriptionFenetre;
using saisie::GenreControle;
using saisie::TTypeEtat;

namespace {

const QString kFamilles = QStringLiteral("select C_FAMILLE, LIB_FAMILLE from SP_FAMILLE order by LIB_FAMILLE");
const QString kGarde = QStringLiteral("Gamme non modifiable : un OF non terminé existe sur cet article");

// The routing's columns in memory, in the order the database gives them, and
// the operation's label for the list.
enum Colonne : int {
    // These numbers are positions, used for the dataset's fields and for each row list. The same
    // order is repeated in champsGamme, in the SELECT of chargeGamme and in the parameter names of
    // apresEcriture: a column moved in one must move in all of them.
    CGamme,
    CArticle,
    COperation,
    CGroupe,
    NumOperation,
    NbPersonne,
    TpsUnitaire,
    TpsPreparation,
    TpsFinalisation,
    LibOperation
};
// The columns 0 to 8 are the ones stored; LibOperation, at 9, is worked out from the operation
// list and never sent. Loops that copy rows for the database stop at this bound, and remplitGamme
// adds the label after it.
constexpr int kColonnesEcrites = 9;

// Builds the memory dataset's fields in the order of Colonne. The last one is flagged as
// calculated, since it has no place in the routing's table.
QList<db::ChampDataset> champsGamme()
{
    const auto champ = [](const char* nom, db::TypeSql type, const QString& titre, bool calcule = false) {
        db::ChampDataset c;
        c.nom = QString::fromLatin1(nom);
        c.type = type;
        c.libelle = titre;
        c.calcule = calcule;
        // The integer fields get no minimum here; the step number, which must be above zero, is
        // checked in avantValidationEtape.
        if (type == db::TypeSql::Double) {
            c.minimum = 0.0;  // a rate, a time or a staff count below zero means nothing
        }
        return c;
    };
    return {champ("C_GAMME", db::TypeSql::Long, QStringLiteral("Clé")),
            champ("C_ARTICLE", db::TypeSql::Long, QStringLiteral("Article")),
            champ("C_OPERATION", db::TypeSql::Long, QStringLiteral("Opération")),
            champ("C_GROUPE", db::TypeSql::Long, QStringLiteral("Groupe")),
            champ("NUM_OPERATION", db::TypeSql::Long, QStringLiteral("N°")),
            champ("NB_PERSONNE", db::TypeSql::Double, QStringLiteral("Nb personne")),
            champ("TPS_UNITAIRE", db::TypeSql::Double, QStringLiteral("Cadence")),
            champ("TPS_PREPARATION", db::TypeSql::Double, QStringLiteral("Tps réglage (mn)")),
            champ("TPS_FINALISATION", db::TypeSql::Double, QStringLiteral("Tps finalisation")),
            champ("LIB_OPERATION", db::TypeSql::Variable, QStringLiteral("Opération"), true)};
}

DescriptionFenetre articles()
{
    DescriptionFenetre d;
    d.nom = QStringLiteral("FormArticle");
    d.titre = QStringLiteral("Gestion des articles");
    d.liste = QStringLiteral("articles");
    d.table = QStringLiteral("SP_ARTICLE");
    d.titrePage = QStringLiteral("Détail");
    ColonneFenetre cle{QStringLiteral("C_ARTICLE"), {}, GenreControle::Entier};
    // The key has no label of its own and identifies the article in its table; the routing's rows
    // refer to it through C_ARTICLE.
    cle.cle = true;
    ColonneFenetre reference{QStringLiteral("REF_ARTICLE"), QStringLiteral("Référence :")};
    reference.titreGrille = QStringLiteral("N°plan/révision");
    reference.obligatoire = QStringLiteral("Le numéro de plan est obligatoire");
    ColonneFenetre libelle{QStringLiteral("LIB_ARTICLE"), QStringLiteral("Libellé :")};
    libelle.titreGrille = QStringLiteral("Libellé");
    libelle.obligatoire = QStringLiteral("Le libellé de l'article est obligatoire");
    ColonneFenetre famille{QStringLiteral("C_FAMILLE"), QStringLiteral("Famille :"), GenreControle::Liste};
    famille.obligatoire = QStringLiteral("La famille est obligatoire");
    // The same query feeds this list and the window's family filter below, so both offer the same
    // families in the same order.
    famille.recherche = saisie::Recherche{kFamilles, QStringLiteral("SP_FAMILLE"), QStringLiteral("FormFamille")};
    ColonneFenetre client{QStringLiteral("CODE_ARTICLE_CLIENT"), QStringLiteral("N° article client :")};
    ColonneFenetre pieces{QStringLiteral("NB_PIECE_CARTON"), QStringLiteral("Nb pièces/carton :"),
                          GenreControle::Entier};
    pieces.titreGrille = QStringLiteral("Pièces/carton");
    pieces.obligatoire = QStringLiteral("Le nombre de pièces/carton est obligatoire");
    d.colonnes = {cle, reference, libelle, famille, client, pieces};
    d.ordre = QStringLiteral("REF_ARTICLE");
    d.confirmationSuppression = QStringLiteral("Etes-vous sûr de vouloir supprimer cet article ?");
    d.rapport = QStringLiteral("Article");
    d.questionImpression =
        QStringLiteral("Imprimer seulement l'article affiché ?\n(Non : tous les articles de la liste)");
    d.alertes = {QStringLiteral("SP_ARTICLE")};
    d.filtre = QStringLiteral("C_FAMILLE");
    d.filtreLibelle = QStringLiteral("Famille :");
    d.filtreSql = kFamilles;
    // Names the table and column where an article may still be in use, with the wording for the
    // user. The separate test on orders not ended is made by peutSupprimer.
    d.dependances = {
        {QStringLiteral("SP_OF"), QStringLiteral("C_ARTICLE"), QStringLiteral("OF"), QStringLiteral("OF")}};
    d.ceRecord = QStringLiteral("de cet article");
    return d;
}

// A reference beginning with "0" is counted in pieces, any other in kilograms.
bool enPieces(const QVariant& reference) { return reference.toString().trimmed().startsWith(u'0'); }

}  // namespace

const DescriptionFenetre& DescriptionArticle()
{
    // Built at the first call and kept until the program ends, so the reference handed to the base
    // window stays valid for every window opened.
    static const DescriptionFenetre d = articles();
    return d;
}

// The order matters: the dataset and its navigator must exist before construitGamme, whose
// controls take references to them, and the grid must exist before ajouteGrille receives it. The
// dataset is opened once the controls are in place, and the signals are connected last.
TFormArticle::TFormArticle(TParametres& parametres, const ServicesFenetre& services, QWidget* parent)
    : TFormDescription(parametres, DescriptionArticle(), services, parent)
{
    m_gamme = std::make_unique<db::DataSet>();
    m_gamme->setObjectName(QStringLiteral("Gamme"));
    m_gamme->definitChamps(champsGamme());
    m_gestionGamme = std::make_unique<saisie::TDBGestion2>(*services.interface);
    m_gestionGamme->setDataSet(m_gamme.get());
    m_gestionGamme->setDuplicationPossible(false);
    m_gestionGamme->setRaffraichirApresPost(false);
    // The steps live in memory until the article is saved: nothing to read again,
    // and a step goes without a question of its own (the article's save decides).
    m_gestionGamme->setTouchesVisibles(m_gestionGamme->TouchesVisibles() &
                                       ~saisie::TTouchesVisibles(saisie::TToucheVisible::tvRaffraichir));
    m_gestionGamme->setConfirmerSuppression(false);
    construitGamme();
    ajouteGestion(m_gestionGamme.get());
    ajouteGrille(m_grilleGamme);
    m_gamme->Open();

    // Every change of a step is a change of the article: it must be saved.
    const auto garde = [this](bool& accepte) {
        // A refusal already given by another handler is kept; gardeGamme runs only while the
        // action is still accepted, so its message and its switch to modification don't happen for
        // nothing.
        if (accepte) {
            accepte = gardeGamme();
        }
    };
    connect(m_gestionGamme.get(), &saisie::TDBGestion2::AvantModifOuAjout, this, garde);
    connect(m_gestionGamme.get(), &saisie::TDBGestion2::AvantSuppression, this, garde);
    // A new step takes the highest number plus 10, which leaves room to insert others between.
    // With steps 10, 20 and 35 it gets 45; with no other step it gets 10. The current row is
    // skipped because it is the new step itself.
    connect(m_gestionGamme.get(), &saisie::TDBGestion2::OnClickAjouter, this, [this] {
        int plus = 0;
        for (int i = 0; i < m_gamme->RecordCount(); ++i) {
            if (i != m_gamme->RecNo()) {
                plus = std::max(plus, m_gamme->valeurLigne(i, NumOperation).toInt());
            }
        }
        m_gamme->setValeur(NumOperation, plus + 10);
    });
    connect(m_gestionGamme.get(), &saisie::TDBGestion2::AvantValidation, this, [this](bool& accepte) {
        if (accepte) {
            accepte = avantValidationEtape();
        }
    });
    connect(m_gestionGamme.get(), &saisie::TDBGestion2::OnClickValider, this, [this] { apresValidationEtape(); });
    // The key is taken before the row disappears, as it is the only link to the stored step. A
    // step that was never saved has a null key and leaves nothing to delete in the database, but
    // the routing still counts as changed.
    connect(m_gamme.get(), &db::DataSet::avantSuppression, this, [this](bool&) {
        const QVariant cle = m_gamme->valeur(CGamme);
        if (!cle.isNull()) {
            m_supprimees.append(cle);
        }
        m_modifiee = true;
    });
    // What the memory holds is what a reopening of it gives back.
    connect(m_gamme.get(), &db::DataSet::apresSuppression, this, [this] {
        // Deletions made while the code refills the memory must not start another refill.
        if (!m_chargement) {
            resynchronise();
        }
    });
    // Operations and groups added elsewhere are offered at each activation.
    connect(this, &TFormBase::activee, this, [this] { protege([this] { chargeListes(); }); });
    // The article's own navigator: a new article starts with no routing, a
    // copy's routing is written as new steps, a cancel drops the routing's changes.
    connect(&gestion(), &saisie::TDBGestion2::OnClickAjouter, this, [this] {
        // The previous article's steps are still in memory at this point and would otherwise be
        // saved under the new article.
        remplitGamme({});
        // With the family filter on, the new article starts in the filtered family. The value goes
        // into the dataset first, then the controls are shown again from it.
        if (filtreActif()->isChecked() && filtreValeur()->currentIndex() >= 0) {
            const QVariant famille = filtreValeur()->currentData();
            dataset().setValeur(QStringLiteral("C_FAMILLE"), famille);
            protege([this, famille] { liste(QStringLiteral("C_FAMILLE"))->assure(famille); });
            liaison().reaffiche();
        }
    });
    connect(&gestion(), &saisie::TDBGestion2::OnClickDupliquer, this, [this] {
        // The reference and the piece count are not copied: both must be typed again. The
        // description makes them mandatory, and avantEcriture refuses a count that is null or not
        // above zero.
        dataset().setValeur(QStringLiteral("REF_ARTICLE"), QVariant());
        dataset().setValeur(QStringLiteral("NB_PIECE_CARTON"), QVariant());
        liaison().reaffiche();
        // The copy's steps are new steps: none of them is the original's.
        QList<QVariantList> etapes;
        // The rows are read out before remplitGamme, which closes and rebuilds the dataset they
        // come from.
        for (int i = 0; i < m_gamme->RecordCount(); ++i) {
            QVariantList ligne;
            for (int c = 0; c < kColonnesEcrites; ++c) {
                // Only the step's key is dropped. The article's key still names the original here
                // and is replaced row by row in apresEcriture.
                ligne.append(c == CGamme ? QVariant() : m_gamme->valeurLigne(i, c));
            }
            etapes.append(ligne);
        }
        remplitGamme(etapes);
        // The flags are set after the refill. The list of deleted keys is emptied because they
        // belong to the original article, whose stored steps must stay as they are.
        m_duplication = true;
        m_modifiee = true;
        m_supprimees.clear();
    });
    // Drops the step being typed, then reads the routing from the database again, which brings
    // back deleted steps and forgets the changed ones.
    connect(&gestion(), &saisie::TDBGestion2::OnClickAnnuler, this, [this] {
        m_gestionGamme->Annuler();
        m_duplication = false;
        chargeGamme();
    });
    // The step's own edit is closed before the article's is cancelled, so that no step stays in
    // edition under an article that has left it.
    connect(&gestion(), &saisie::TDBGestion2::AvantAnnulation, this, [this](bool&) { m_gestionGamme->Annuler(); });
    // The units depend on the reference, so they are worked out again whenever the article's row
    // changes.
    connect(&dataset(), &db::DataSet::ligneModifiee, this, [this] { unites(); });
}

// Members are destroyed after this body but before the QObject base deletes its children. Without
// this line the grid, the bar and the field links would outlive the navigator and dataset they
// hold references to.
TFormArticle::~TFormArticle()
{
    // The step controls refer to the step navigator and its dataset: they go first.
    qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
}

// Builds the routing's part of the page: on the left the step navigator's bar and the list, on the
// right the fields of the current step. Each field is tied to its column by name through
// m_liaisonGamme, and its object name is used again by the mandatory checks at the end.
void TFormArticle::construitGamme()
{
    // The label is looked up by name among the window's children; it may be null, which unites
    // tests before changing its text.
    m_libellePieces = findChild<QLabel*>(QStringLiteral("LabelNB_PIECE_CARTON"));
    auto* groupe = new QGroupBox(QStringLiteral("Liste des opérations sur l'article"), pageModification());
    m_cadreGamme = groupe;
    auto* h = new QHBoxLayout(groupe);
    auto* gauche = new QVBoxLayout;
    m_barreGamme = new saisie::BarreGestion2(*m_gestionGamme, groupe);
    m_barreGamme->setObjectName(QStringLiteral("BarreGamme"));
    gauche->addWidget(m_barreGamme);
    m_grilleGamme = new saisie::TDBGridPlus(*m_gestionGamme, *services().interface, groupe);
    m_grilleGamme->setObjectName(QStringLiteral("GrilleGamme"));
    m_grilleGamme->litCouleurs(parametres());
    m_grilleGamme->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList masques;
    // The list shows only the step's number and its operation's label; every other column is
    // hidden, so a field added to champsGamme stays hidden too unless it is named here.
    for (const db::ChampDataset& c : champsGamme()) {
        if (c.nom != QLatin1String("NUM_OPERATION") && c.nom != QLatin1String("LIB_OPERATION")) {
            masques << c.nom;
        }
    }
    m_grilleGamme->setChampsMasques(masques);
    // The list shows the steps in their order; it is not sorted by a click.
    m_grilleGamme->OnTitleClick = [](int) {};
    m_grilleGamme->horizontalHeader()->setStretchLastSection(true);
    gauche->addWidget(m_grilleGamme, 1);
    h->addLayout(gauche, 1);

    auto* champs = new QFormLayout;
    m_liaisonGamme = new saisie::LiaisonChamps(*m_gestionGamme, *services().interface, this);
    auto* numero = new saisie::TDBEditEntier(groupe);
    numero->setObjectName(QStringLiteral("EditNUM_OPERATION"));
    numero->setAlignment(Qt::AlignRight);
    numero->setMaximumWidth(80);
    m_liaisonGamme->lie(numero, QStringLiteral("NUM_OPERATION"));
    m_moins = new QPushButton(QStringLiteral("-"), groupe);
    m_plus = new QPushButton(QStringLiteral("+"), groupe);
    for (QPushButton* b : {m_moins, m_plus}) {
        b->setFixedWidth(28);
    }
    m_moins->setObjectName(QStringLiteral("BoutonMoins"));
    m_plus->setObjectName(QStringLiteral("BoutonPlus"));
    connect(m_moins, &QPushButton::clicked, this, [this] { decale(-1); });
    connect(m_plus, &QPushButton::clicked, this, [this] { decale(1); });
    auto* ligneNumero = new QHBoxLayout;
    ligneNumero->addWidget(numero);
    ligneNumero->addWidget(m_moins);
    ligneNumero->addWidget(m_plus);
    ligneNumero->addStretch();
    champs->addRow(QStringLiteral("Opération n° :"), ligneNumero);

    // The list holds the operation's key as item data and its label as text. It is also where
    // remplitGamme and avantValidationEtape find the label of a step.
    m_operations = new QComboBox(groupe);
    m_operations->setObjectName(QStringLiteral("EditC_OPERATION"));
    m_liaisonGamme->lie(m_operations, QStringLiteral("C_OPERATION"));
    champs->addRow(QStringLiteral("Opération :"), m_operations);

    auto* cadence = new saisie::TDBEditReel(groupe);
    cadence->setObjectName(QStringLiteral("EditTPS_UNITAIRE"));
    cadence->setAlignment(Qt::AlignRight);
    cadence->setMaximumWidth(100);
    m_liaisonGamme->lie(cadence, QStringLiteral("TPS_UNITAIRE"));
    m_uniteCadence = new QLabel(QStringLiteral("pièces/mn"), groupe);
    auto* ligneCadence = new QHBoxLayout;
    ligneCadence->addWidget(cadence);
    ligneCadence->addWidget(m_uniteCadence);
    ligneCadence->addStretch();
    champs->addRow(QStringLiteral("Cadence :"), ligneCadence);

    auto* reglage = new saisie::TDBEditReel(groupe);
    reglage->setObjectName(QStringLiteral("EditTPS_PREPARATION"));
    reglage->setAlignment(Qt::AlignRight);
    reglage->setMaximumWidth(100);
    m_liaisonGamme->lie(reglage, QStringLiteral("TPS_PREPARATION"));
    champs->addRow(QStringLiteral("Tps réglage (mn) :"), reglage);

    m_groupes = new QComboBox(groupe);
    m_groupes->setObjectName(QStringLiteral("EditC_GROUPE"));
    m_liaisonGamme->lie(m_groupes, QStringLiteral("C_GROUPE"));
    champs->addRow(QStringLiteral("Groupe :"), m_groupes);

    auto* personnes = new saisie::TDBEditReel(groupe);
    personnes->setObjectName(QStringLiteral("EditNB_PERSONNE"));
    personnes->setAlignment(Qt::AlignRight);
    personnes->setMaximumWidth(100);
    m_liaisonGamme->lie(personnes, QStringLiteral("NB_PERSONNE"));
    champs->addRow(QStringLiteral("Nb personne :"), personnes);
    h->addLayout(champs, 1);
    formulaire()->addRow(groupe);

    // Each entry is a control's object name, an equals sign and the message for the user. The
    // names must match those set above: renaming a control means changing its entry too.
    m_obligatoiresGamme = new saisie::TChampsObligatoires(groupe, *services().interface);
    m_obligatoiresGamme->setTous(true, &parametres());
    m_obligatoiresGamme->setChamps({QStringLiteral("EditNUM_OPERATION=Le numéro de l'opération est obligatoire"),
                                    QStringLiteral("EditC_OPERATION=La désignation de l'opération est obligatoire"),
                                    QStringLiteral("EditTPS_UNITAIRE=Le temps unitaire est obligatoire"),
                                    QStringLiteral("EditC_GROUPE=Le groupe est obligatoire")});
}

bool TFormArticle::appliqueDroits(saisie::TDroitsFenetres& droits)
{
    const bool ouvrir = TFormDescription::appliqueDroits(droits);
    // The steps follow the article's add, modify and delete rights.
    droits.AppliqueDroits(QString::fromLatin1(kNom), m_gestionGamme.get(), {});
    return ouvrir;
}

// Refills both lists from the database. Signals are blocked meanwhile, so that clearing a list and
// choosing again is not taken for a change of the step. A key that no longer exists gives index
// -1, an empty choice.
void TFormArticle::chargeListes()
{
    for (const auto& [liste, sql] :
         {std::pair{m_operations, QStringLiteral("select C_OPERATION, LIB_OPERATION from SP_OPERATION order by "
                                                 "LIB_OPERATION")},
          std::pair{m_groupes, QStringLiteral("select C_GROUPE, LIB_GROUPE from SP_GROUPE order by LIB_GROUPE")}}) {
        // The previous choice is kept by its key.
        const QVariant avant = liste->currentData();
        QSignalBlocker bloque(liste);
        liste->clear();
        for (const auto& [cle, libelle] : saisie::LitLignesRecherche(*services().connexion, sql)) {
            liste->addItem(libelle, cle);
        }
        liste->setCurrentIndex(avant.isNull() ? -1 : liste->findData(avant));
    }
}

// Runs when another article is shown. It reads the routing again unless the memory holds unsaved
// changes of that same article; changes belonging to a different article are replaced by the
// reload.
void TFormArticle::enregistrementChange()
{
    // The lists must be filled before the first routing is loaded, since remplitGamme takes the
    // operations' labels from them.
    if (m_operations->count() == 0) {
        chargeListes();
    }
    // A routing whose write failed stays as typed while its article is shown:
    // the next save writes it.
    const QVariant article =
        dataset().Active() && !dataset().IsEmpty() ? dataset().valeur(QStringLiteral("C_ARTICLE")) : QVariant();
    if (m_modifiee && !article.isNull() && article == m_articleGamme) {
        return;
    }
    chargeGamme();
}

// Makes the memory match the database for the shown article and resets all that tracks changes.
// With no article, or one being inserted, no query is made and the routing is empty.
void TFormArticle::chargeGamme()
{
    QList<QVariantList> etapes;
    const QVariant article =
        dataset().Active() && !dataset().IsEmpty() ? dataset().valeur(QStringLiteral("C_ARTICLE")) : QVariant();
    if (!article.isNull() && dataset().State() != db::DataSet::Etat::Insertion) {
        db::Transaction transaction(*services().connexion);
        db::Requete requete(transaction,
                            QStringLiteral("SELECT C_GAMME, C_ARTICLE, C_OPERATION, C_GROUPE, NUM_OPERATION, "
                                           "NB_PERSONNE, TPS_UNITAIRE, TPS_PREPARATION, TPS_FINALISATION "
                                           "FROM SP_GAMME WHERE C_ARTICLE=:C_ARTICLE ORDER BY "
                                           "NUM_OPERATION"));
        requete.parametre(QStringLiteral("C_ARTICLE"), article);
        requete.execute();
        while (requete.suivant()) {
            QVariantList ligne;
            for (int i = 0; i < kColonnesEcrites; ++i) {
                ligne.append(requete.valeur(i));
            }
            etapes.append(ligne);
        }
        requete.libere();
        transaction.valide();
    }
    // The flags are reset after the refill, so whatever the refill sets off leaves no trace of a
    // change.
    remplitGamme(etapes);
    m_articleGamme = article;
    m_supprimees.clear();
    m_modifiee = false;
    m_duplication = false;
    unites();
}

// Replaces all the rows in memory by those given, sorted by step number. It accepts rows of any
// length: short ones are completed with nulls, and longer ones, such as those of
// apresValidationEtape that already carry a label, are cut to nine columns before the label is
// worked out afresh.
void TFormArticle::remplitGamme(const QList<QVariantList>& etapes)
{
    m_chargement = true;
    QList<QVariantList> triees = etapes;
    // The sort is stable: rows with equal numbers keep the order they came in. A null number
    // counts as 0 and comes first.
    std::stable_sort(triees.begin(), triees.end(), [](const QVariantList& a, const QVariantList& b) {
        return a.value(NumOperation).toInt() < b.value(NumOperation).toInt();
    });
    m_gamme->Close();
    m_gamme->definitChamps(champsGamme());
    for (QVariantList ligne : triees) {
        while (ligne.size() < kColonnesEcrites) {
            ligne.append(QVariant());
        }
        ligne = ligne.mid(0, kColonnesEcrites);
        // A null operation is looked up as key 0. When the list has no such key the label is left
        // empty; the step itself is kept.
        const int i = m_operations->findData(ligne.at(COperation).toLongLong());
        ligne.append(i >= 0 ? m_operations->itemText(i) : QString());
        m_gamme->ajouteLigne(ligne);
    }
    m_gamme->Open();
    m_chargement = false;
}

void TFormArticle::resynchronise()
{
    // The refill loses the current row, so its position is noted first and put back if it still
    // exists. After deletions the position may lie past the end, and the cursor then stays where
    // the opening left it.
    const int position = m_gamme->RecNo();
    QList<QVariantList> etapes;
    for (int i = 0; i < m_gamme->RecordCount(); ++i) {
        QVariantList ligne;
        for (int c = 0; c < kColonnesEcrites; ++c) {
            ligne.append(m_gamme->valeurLigne(i, c));
        }
        etapes.append(ligne);
    }
    remplitGamme(etapes);
    if (position >= 0 && position < m_gamme->RecordCount()) {
        m_gamme->setRecNo(position);
    }
}

QVariantList TFormArticle::ligneCourante() const
{
    QVariantList ligne;
    for (int i = 0; i < m_gamme->FieldCount(); ++i) {
        ligne.append(m_gamme->valeur(i));
    }
    return ligne;
}

// Asks the database whether the article has an order not ended, and tells the user when it has. An
// article being inserted has no stored orders to look for, so it is free without a query. No row
// returned counts as 0, meaning none.
bool TFormArticle::ofEnCours()
{
    if (dataset().State() == db::DataSet::Etat::Insertion || dataset().IsEmpty()) {
        return false;
    }
    const QVariant article = dataset().valeur(QStringLiteral("C_ARTICLE"));
    if (article.isNull()) {
        return false;
    }
    db::Transaction transaction(*services().connexion);
    db::Requete requete(transaction, QStringLiteral("SELECT IRESULT FROM SP_EXIST_OF_EN_COURS(:C_ARTICLE)"));
    requete.parametre(QStringLiteral("C_ARTICLE"), article);
    requete.execute();
    const int resultat = requete.suivant() ? requete.valeur(0).toInt() : 0;
    requete.libere();
    transaction.valide();
    if (resultat > 0) {
        services().interface->bip();
        services().interface->avertissement(kGarde);
        return true;
    }
    return false;
}

// Decides whether a step may be added, changed or deleted. The order test comes before the article
// is put into modification, so a refusal leaves the article's state untouched.
bool TFormArticle::gardeGamme()
{
    // Rows being changed by the code itself, as when apresEcriture stores the keys, need neither
    // the test on orders nor a modification of the article.
    if (m_chargement) {
        return true;
    }
    if (ofEnCours()) {
        return false;
    }
    // The article goes into modification with its routing.
    if (gestion().Etat() != TTypeEtat::teAjout && gestion().Etat() != TTypeEtat::teModif && !gestion().Modifier()) {
        return false;
    }
    return true;
}

bool TFormArticle::choisit(QComboBox* liste, const QVariant& cle)
{
    // An unknown key leaves the list and the step unchanged.
    const int i = liste->findData(cle.toLongLong());
    if (i < 0) {
        return false;
    }
    liste->setCurrentIndex(i);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
    // emitted here by hand. The result then tells whether the step really is in edition, which a
    // guard may have refused.
    Q_EMIT liste->activated(i);
    return m_gestionGamme->Etat() == TTypeEtat::teAjout || m_gestionGamme->Etat() == TTypeEtat::teModif;
}

// Checks the step before it goes into memory: mandatory fields, no negative quantity, a number
// above zero and unlike that of any other step. An empty quantity reads as 0 and passes the
// negative test. The label is worked out last, once the step is accepted.
bool TFormArticle::avantValidationEtape()
{
    if (!m_obligatoiresGamme->Verifie(m_cadreGamme)) {
        return false;
    }
    for (const int c : {NbPersonne, TpsUnitaire, TpsPreparation, TpsFinalisation}) {
        if (m_gamme->valeur(c).toDouble() < 0) {
            services().interface->bip();
            services().interface->avertissement(
                QStringLiteral("Le champ « %1 » ne peut pas être négatif").arg(m_gamme->Field(c).libelle));
            return false;
        }
    }
    const int numero = m_gamme->valeur(NumOperation).toInt();
    if (numero <= 0) {
        services().interface->avertissement(QStringLiteral("Le numéro de l'opération doit être positif"));
        return false;
    }
    for (int i = 0; i < m_gamme->RecordCount(); ++i) {
        // The current row is left out, otherwise a step would always clash with its own number.
        if (i != m_gamme->RecNo() && m_gamme->valeurLigne(i, NumOperation).toInt() == numero) {
            services().interface->bip();
            services().interface->avertissement(
                QStringLiteral("L'opération n° %1 existe déjà sur cet article").arg(numero));
            return false;
        }
    }
    const int operation = m_operations->findData(m_gamme->valeur(COperation).toLongLong());
    m_gamme->setValeur(LibOperation, operation >= 0 ? m_operations->itemText(operation) : QString());
    return true;
}

// Marks the routing as changed and puts the step in its place. With steps 10, 20 and 30,
// renumbering 30 as 15 gives 10, 15, 20 and the cursor moves to the second row.
void TFormArticle::apresValidationEtape()
{
    m_modifiee = true;
    // The steps stay in their order: the one just written comes to its place.
    const QVariantList courante = ligneCourante();
    QList<QVariantList> etapes;
    for (int i = 0; i < m_gamme->RecordCount(); ++i) {
        QVariantList ligne;
        for (int c = 0; c < m_gamme->FieldCount(); ++c) {
            ligne.append(m_gamme->valeurLigne(i, c));
        }
        etapes.append(ligne);
    }
    remplitGamme(etapes);
    // The position may have changed, so the step is found by its number, which
    // avantValidationEtape keeps unique within the article.
    for (int i = 0; i < m_gamme->RecordCount(); ++i) {
        if (m_gamme->valeurLigne(i, NumOperation) == courante.value(NumOperation)) {
            m_gamme->setRecNo(i);
            break;
        }
    }
}

// Moves the current step's number by one. If the step is already being typed, the new number
// simply joins that edit and waits for its validation; otherwise the edit is opened and validated
// here, under the same checks as a typed number.
void TFormArticle::decale(int pas)
{
    if (m_gamme->IsEmpty()) {
        return;
    }
    const int numero = m_gamme->valeur(NumOperation).toInt();
    // The lowest number is 1: a click on "-" at 1 would give 0, so nothing happens.
    if (numero + pas < 1) {
        return;
    }
    const bool enEdition = m_gestionGamme->Etat() == TTypeEtat::teAjout || m_gestionGamme->Etat() == TTypeEtat::teModif;
    if (!enEdition && !m_gestionGamme->Modifier()) {
        return;
    }
    m_gamme->setValeur(NumOperation, numero + pas);
    m_liaisonGamme->reaffiche();
    if (!enEdition) {
        m_gestionGamme->Valider();
    }
}

// Sets the units shown from the reference: one such as "0123" gives pieces, one such as "A12"
// gives kilograms. A null or empty reference does not begin with "0" and so gives kilograms. Only
// the labels change, never the values.
void TFormArticle::unites()
{
    const bool pieces = enPieces(dataset().Active() ? dataset().valeur(QStringLiteral("REF_ARTICLE")) : QVariant());
    m_uniteCadence->setText(pieces ? QStringLiteral("pièces/mn") : QStringLiteral("kg/mn"));
    if (m_libellePieces != nullptr) {
        m_libellePieces->setText(pieces ? QStringLiteral("Nb pièces/carton :") : QStringLiteral("Nb kg/formule :"));
    }
}

// The pending step is validated first, since apresEcriture writes only what is in the memory's
// rows. If the step is refused, the whole save of the article is refused with it.
bool TFormArticle::avantEcriture()
{
    // A step being typed belongs to this save.
    if ((m_gestionGamme->Etat() == TTypeEtat::teAjout || m_gestionGamme->Etat() == TTypeEtat::teModif) &&
        !m_gestionGamme->Valider()) {
        return false;
    }
    const QVariant pieces = dataset().valeur(QStringLiteral("NB_PIECE_CARTON"));
    if (pieces.isNull() || pieces.toLongLong() <= 0) {
        services().interface->bip();
        services().interface->avertissement(
            QStringLiteral("Le nombre de pièces/carton doit être défini et strictement positif"));
        return false;
    }
    return true;
}

// Writes the routing: first the deleted steps, then every remaining one, in one transaction. The
// memory is updated with the keys as they come back, so that a failure midway leaves a state the
// next save can continue from.
void TFormArticle::apresEcriture()
{
    if (!m_modifiee) {
        return;
    }
    const QVariant article = dataset().valeur(QStringLiteral("C_ARTICLE"));
    // Set before the first write: if a write fails, enregistrementChange recognises the article
    // and keeps the steps in memory instead of reading the routing again. A new article had no key
    // when its steps were typed.
    m_articleGamme = article;
    db::Transaction transaction(*services().connexion);
    try {
        db::Requete requete(transaction,
                            QStringLiteral("SELECT IRESULT FROM SP_MODIF_GAMME(:BSUPPRIMER, :C_GAMME, :C_ARTICLE, "
                                           ":C_OPERATION, :C_GROUPE, :NUM_OPERATION, :NB_PERSONNE, :TPS_UNITAIRE, "
                                           ":TPS_PREPARATION, :TPS_FINALISATION)"));
        const QStringList noms{
            QStringLiteral("C_GAMME"),      QStringLiteral("C_ARTICLE"),       QStringLiteral("C_OPERATION"),
            QStringLiteral("C_GROUPE"),     QStringLiteral("NUM_OPERATION"),   QStringLiteral("NB_PERSONNE"),
            QStringLiteral("TPS_UNITAIRE"), QStringLiteral("TPS_PREPARATION"), QStringLiteral("TPS_FINALISATION")};
        // Calls the procedure once for one row. Missing and empty values are sent as null, so a
        // deletion can pass the key alone. The returned key is read before the result is closed,
        // and the closing lets the same request run for the next row.
        const auto appelle = [&](int supprimer, const QVariantList& valeurs) {
            requete.parametre(QStringLiteral("BSUPPRIMER"), supprimer);
            for (int i = 0; i < noms.size(); ++i) {
                const QVariant v = valeurs.value(i);
                requete.parametre(noms.at(i), v.toString().isEmpty() ? QVariant() : v);
            }
            requete.execute();
            const QVariant cle = requete.suivant() ? requete.valeur(0) : QVariant();
            requete.ferme();
            return cle;
        };
        if (!m_duplication) {
            // Each key is removed only after its deletion has gone through. If the second of three
            // fails, the list still holds the second and third for the next save.
            while (!m_supprimees.isEmpty()) {
                appelle(-1, {m_supprimees.first()});
                m_supprimees.removeFirst();
            }
        }
        for (int i = 0; i < m_gamme->RecordCount(); ++i) {
            QVariantList valeurs;
            for (int c = 0; c < kColonnesEcrites; ++c) {
                valeurs.append(m_gamme->valeurLigne(i, c));
            }
            // The rows may hold a null article, for a new one, or the original's, for a copy; all
            // of them are written under the article just saved.
            valeurs[CArticle] = article;
            const QVariant cle = appelle(0, valeurs);
            // The step now exists: a later save writes it again, never a second copy.
            m_gamme->setRecNo(i);
            // The flag lets gardeGamme accept this change at once: it only stores the key and is
            // not a change by the user.
            m_chargement = true;
            m_gamme->Edit();
            m_gamme->setValeur(CGamme, cle);
            m_gamme->setValeur(CArticle, article);
            m_gamme->Post();
            m_chargement = false;
        }
        m_duplication = false;
        requete.libere();
        transaction.valide();
        m_supprimees.clear();
        // Cleared only after the commit has succeeded; in the failure path below it stays set,
        // which is what makes the next save write the routing again.
        m_modifiee = false;
        resynchronise();
        Q_EMIT gammeEcrite();
    } catch (const db::ErreurBase& e) {
        // The failure may have come between the raising of the flag and its reset, and left up it
        // would switch off the guard on steps.
        m_chargement = false;
        m_duplication = false;
        resynchronise();  // the keys given so far are kept
        // What was written stays written (and its keys known); the rest waits
        // for the next save.
        try {
            transaction.valide();
        } catch (const db::ErreurBase&) {
        }
        services().interface->avertissement(e.message());
    }
}

// An article with an order not ended cannot be deleted; ofEnCours has then already told the user
// why.
bool TFormArticle::peutSupprimer() { return !ofEnCours(); }

}  // namespace velt::planning
