/*
 * Drives the window that lists production orders and edits them, in an open form and a read-only
 * closed one. ofs() describes the columns once for both, and the base class builds the list and
 * the entry page from it; the constructor then adds two tabs for components and progress. A change
 * of record goes through enregistrementChange, which refreshes the tool list, dates, units,
 * figures and locks, and the detail tables while a detail tab is open. Changes and deletions first
 * read the record again with relit, and creation goes through a dialog. When the planning board is
 * shown, its dates replace the stored ones and it reloads the orders created, saved or deleted
 * here.
 */
#include "orders/ofs.h"

#include "core/dates.h"
#include "db/dataset.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "orders/creationof.h"
#include "saisie/droits.h"
#include "saisie/gestion.h"
#include "ui/saisie/controles.h"
#include "ui/saisie/grilleplus.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace velt::planning {

using saisie::ColonneFenetre;
using saisie::DescriptionFenetre;
using saisie::GenreControle;

namespace {

const QString kArticles = QStringLiteral(
    "select C_ARTICLE, TRIM(REF_ARTICLE) || ' - ' || COALESCE(LIB_ARTICLE, '') from SP_ARTICLE where ACTIF=-1 "
    "order by REF_ARTICLE");
const QString kOutils = QStringLiteral(
    "select C_OUTIL, TRIM(REF_OUTIL) || ' - ' || COALESCE(LIB_OUTIL, '') from SP_VUEOUTIL order by "
    "REF_OUTIL");
// The tools of one order: those linked to it in SP_OF_OUTIL and the one named in SP_OF itself. The
// union drops a tool found by both ways. A single arg() fills both %1 markers with the order's
// key.
const QString kOutilsOF = QStringLiteral(
    "select U.C_OUTIL, TRIM(U.REF_OUTIL) || ' - ' || COALESCE(U.LIB_OUTIL, '') from SP_OUTIL U "
    "join SP_OF_OUTIL L on L.C_OUTIL = U.C_OUTIL where L.C_OF = %1 "
    "union select U.C_OUTIL, TRIM(U.REF_OUTIL) || ' - ' || COALESCE(U.LIB_OUTIL, '') from SP_OUTIL U "
    "join SP_OF O on O.C_OUTIL = U.C_OUTIL where O.C_OF = %1 order by 2");
const QString kPostes = QStringLiteral("select N_POSTE, LIB_POSTE from SP_POSTE order by LIB_POSTE");
const QString kTypes = QStringLiteral("select C_TYPE_OF, LIB_TYPE_OF from SP_TYPE_OF order by C_TYPE_OF");
const QString kOperations =
    QStringLiteral("select C_OPERATION, LIB_OPERATION from SP_OPERATION order by LIB_OPERATION");
const QString kClients = QStringLiteral("select C_CLIENT, LIB_CLIENT from SP_CLIENT order by LIB_CLIENT");

// The column names serve both to read the dataset and as keys of m_encours. Their order must match
// the four dates given by the board, since afficheDates takes element i of either source for box
// i.
const QStringList kDatesOF = {QStringLiteral("DHD_OF"), QStringLiteral("DHD_PROD"), QStringLiteral("DHF_PROD"),
                              QStringLiteral("DHF_OF")};
// Labels by position: entry i names the date of kDatesOF at i, so the two lists must stay the same
// length and in the same order.
const QStringList kTitresDates = {QStringLiteral("Début OF :"), QStringLiteral("Début production :"),
                                  QStringLiteral("Fin production :"), QStringLiteral("Fin OF :")};

ColonneFenetre recherche(const char* champ, const QString& libelle, const QString& sql, const char* table,
                         const char* fenetre)
{
    return saisie::ColonneListe(QString::fromLatin1(champ), libelle,
                                saisie::Recherche{sql, QString::fromLatin1(table), QString::fromLatin1(fenetre)});
}

// Both windows share the table and the columns; clos changes only the name, the title and the view
// the rows are read from, so a column added here must exist in both views. The untitled columns
// near the end are not shown in the list but several are read by code: C_ETAT_OF and VERROUILLE
// decide on deletion, REF_ARTICLE the unit, N_OPERATION the check of a number, and the quantities
// fill the progress tab.
DescriptionFenetre ofs(bool clos)
{
    DescriptionFenetre d;
    d.nom = QString::fromLatin1(clos ? TFormOFs::kNomClos : TFormOFs::kNom);
    d.titre = clos ? QStringLiteral("Visualisation des OFs clos") : QStringLiteral("Gestion des OFs");
    d.liste = QStringLiteral("OFs");
    d.table = QStringLiteral("SP_OF");
    d.source = clos ? QStringLiteral("SP_VUEOF_TERMINE2") : QStringLiteral("SP_VUEOF4");
    d.rapport = QStringLiteral("OFs");
    ColonneFenetre cle{QStringLiteral("C_OF"), {}, GenreControle::Entier};
    cle.cle = true;
    ColonneFenetre numero =
        saisie::Colonne("N_OF", QStringLiteral("Numéro OF :"), GenreControle::Texte, QStringLiteral("Numéro OF"));
    numero.obligatoire = QStringLiteral("Le numéro d'OF est obligatoire");
    ColonneFenetre article =
        recherche("C_ARTICLE", QStringLiteral("Article :"), kArticles, "SP_ARTICLE", "FormArticle");
    article.obligatoire = QStringLiteral("L'article est obligatoire");
    ColonneFenetre poste = recherche("N_POSTE", QStringLiteral("Machine :"), kPostes, "SP_POSTE", "FormMachine");
    poste.lue = true;  // placed by the planning board only
    poste.affichee = true;
    ColonneFenetre etat = saisie::ColonneLue("LIB_ETAT_OF");
    etat.libelle = QStringLiteral("Etat :");
    etat.affichee = true;
    ColonneFenetre type = recherche("C_TYPE_OF", QStringLiteral("Type d'OF :"), kTypes, "SP_TYPE_OF", "");
    type.obligatoire = QStringLiteral("Le type d'OF est obligatoire");
    // Kind 0 is also the kind whose tools choixOutils may narrow and whose quantity, limit date,
    // remark and rate appliqueRestriction locks.
    type.defaut = 0;
    ColonneFenetre quantite =
        saisie::Colonne("QTE_LANCEE", QStringLiteral("Quantité :"), GenreControle::Entier, QStringLiteral("Quantité"));
    quantite.obligatoire = QStringLiteral("La quantité est obligatoire");
    quantite.minimum = 1;
    ColonneFenetre cadence = saisie::Colonne("CADENCE_GPAO", QStringLiteral("Cadence :"), GenreControle::Reel);
    cadence.minimum = 0.0;
    ColonneFenetre lancement =
        saisie::Colonne("OF_LANCEMENT", QStringLiteral("OF de lancement :"), GenreControle::Case);
    // Text of the ticked value, in line with the -1 used for true by ACTIF in kArticles.
    lancement.cochee = QStringLiteral("-1");
    // The form's order, then the list's: a column in both keeps its place in each.
    d.colonnes = {
        cle,
        numero,
        article,
        poste,
        etat,
        recherche("C_OUTIL", QStringLiteral("Outil :"), kOutils, "SP_OUTIL", "FormOutil"),
        saisie::Colonne("N_OPERATION_GPAO", QStringLiteral("N° opération :"), GenreControle::Texte,
                        QStringLiteral("Opération")),
        type,
        recherche("C_OPERATION", QStringLiteral("Opération :"), kOperations, "SP_OPERATION", "FormOperation"),
        recherche("C_CLIENT", QStringLiteral("Client :"), kClients, "SP_CLIENT", "FormClient"),
        saisie::ColonneLue("LIBELLE_OP", QStringLiteral("Opération")),
        saisie::ColonneLue("LIB_ARTICLE", QStringLiteral("Article")),
        saisie::Colonne("DATE_LIMITE", QStringLiteral("Date limite :"), GenreControle::Texte,
                        QStringLiteral("Date limite")),
        quantite,
        saisie::ColonneTexte("OBSERVATION", QStringLiteral("Observation :")),
        cadence,
        saisie::ColonneTexte("OBSERVATION_PLUS", QStringLiteral("Observation complémentaire :")),
        lancement,
        saisie::ColonneLue("DHD_OF", QStringLiteral("Début OF")),
        saisie::ColonneLue("DHD_PROD", QStringLiteral("Début production")),
        saisie::ColonneLue("DHF_PROD", QStringLiteral("Fin production")),
        saisie::ColonneLue("DHF_OF", QStringLiteral("Fin OF")),
        saisie::ColonneLue("LIB_POSTE", QStringLiteral("Poste")),
        saisie::ColonneLue("LIB_OUTIL", QStringLiteral("Outil")),
        saisie::ColonneLue("LIB_CLIENT", QStringLiteral("Client")),
        saisie::ColonneLue("REF_ARTICLE"),
        saisie::ColonneLue("C_ETAT_OF"),
        saisie::ColonneLue("VERROUILLE"),
        saisie::ColonneLue("N_OPERATION"),
        saisie::ColonneLue("QTE_REEL"),
        saisie::ColonneLue("QTE_BONNE"),
        saisie::ColonneLue("REBUT_REEL"),
        saisie::ColonneLue("REBUT_MANUEL"),
        saisie::ColonneLue("NB_CARTON_REEL"),
        saisie::ColonneLue("C_ATELIER"),
    };
    d.ordre = QStringLiteral("N_OF, N_OPERATION_GPAO");
    d.ceRecord = QStringLiteral("de cet OF");
    return d;
}

// A date of the database or the board: empty when there is none.
QString texteDate(const QVariant& v)
{
    // A null or zero value, or a negative one, gives an empty box rather than a date at the start
    // of the calendar.
    if (v.isNull() || v.toDouble() <= 0) {
        return {};
    }
    return QLocale(QLocale::French).toString(depuisDateTime(v.toDouble()), QStringLiteral("dd/MM/yyyy hh:mm"));
}

QString texteNombre(const QVariant& v)
{
    if (v.isNull()) {
        return {};
    }
    const double d = v.toDouble();
    return d == std::floor(d) ? QLocale(QLocale::French).toString(static_cast<qlonglong>(d))
                              : QLocale(QLocale::French).toString(d, 'f', 2);
}

// A table the user can select rows in but not edit. It starts with no rows and belongs to its Qt
// parent, which deletes it.
QTableWidget* tableLecture(const QStringList& titres, QWidget* parent)
{
    auto* t = new QTableWidget(0, static_cast<int>(titres.size()), parent);
    t->setHorizontalHeaderLabels(titres);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// Fills a table from a statement's first columns; the rows read.
QList<QVariantList> remplit(QTableWidget* table, db::Connexion& connexion, const QString& sql, int cle, int colonnes)
{
    // The key is the one value bound, so the statement must hold exactly one parameter.
    const QList<QVariantList> lignes = db::LitLignes(connexion, sql, {cle});
    // The rows must exist before the cells are set: QTableWidget ignores an item placed outside
    // its size. This also drops the rows left from the previous order.
    table->setRowCount(static_cast<int>(lignes.size()));
    for (int i = 0; i < lignes.size(); ++i) {
        // Only the first colonnes values are shown. The caller still gets the full rows, which is
        // how chargeDetails obtains the link type and key of a component without displaying them.
        for (int j = 0; j < colonnes && j < lignes.at(i).size(); ++j) {
            const QVariant& v = lignes.at(i).at(j);
            // Only doubles go through texteNombre; an integer keeps its plain digits, without
            // French digit grouping. The table takes ownership of the item.
            auto* item =
                new QTableWidgetItem(v.typeId() == QMetaType::Double ? texteNombre(v) : v.toString().trimmed());
            if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            table->setItem(i, j, item);
        }
    }
    table->resizeColumnsToContents();
    return lignes;
}

}  // namespace

// Gives the columns that complete a sort chosen by the user, looking at the first sort column
// only. "N_OF DESC" gives "N_OPERATION_GPAO DESC", "N_OPERATION_GPAO" gives "N_OF", and another
// column such as "LIB_CLIENT" gives "N_OF, N_OPERATION_GPAO". The name is compared in upper case
// and without a table prefix.
QString TriSecondaireOFs(const QString& tri)
{
    const QString premier = tri.section(u',', 0, 0).trimmed();
    const QString colonne = premier.section(u' ', 0, 0).trimmed().toUpper();
    if (colonne == QLatin1String("N_OF")) {
        // The operation in the number's direction: the list is read through an index.
        return premier.endsWith(QLatin1String("DESC"), Qt::CaseInsensitive) ? QStringLiteral("N_OPERATION_GPAO DESC")
                                                                            : QStringLiteral("N_OPERATION_GPAO");
    }
    if (colonne == QLatin1String("N_OPERATION_GPAO")) {
        return QStringLiteral("N_OF");
    }
    return QStringLiteral("N_OF, N_OPERATION_GPAO");
}

// Both descriptions are built at the first call and live until the program ends, so the reference
// handed to the base class stays valid for the life of a window.
const DescriptionFenetre& DescriptionOFs(bool clos)
{
    static const DescriptionFenetre ouverts = ofs(false);
    static const DescriptionFenetre fermes = ofs(true);
    return clos ? fermes : ouverts;
}

// The two detail tabs are built before currentChanged is connected, because pageChangee fills or
// empties their tables. They are added in the order components, then progress, and the page
// constants compared in pageChangee must follow that order.
TFormOFs::TFormOFs(TParametres& parametres, const ServicesFenetre& services, bool clos, QWidget* parent)
    : TFormDescription(parametres, DescriptionOFs(clos), services, parent), m_clos(clos)
{
    // A click on a column sorts by it, then by number and operation.
    grille().OnOrderByPlus = TriSecondaireOFs;
    gestion().setDuplicationPossible(!clos);
    // The label is looked up by object name, so this is null if the form has no label of that
    // name; afficheUnites tests for it before changing the unit.
    m_libelleCadence = findChild<QLabel*>(QStringLiteral("LabelCADENCE_GPAO"));
    construitComposants();
    construitEncours();
    connect(&onglets(), &QTabWidget::currentChanged, this, &TFormOFs::pageChangee);
    // An order is made from its article's routing: the navigator's insertion
    // gives way to the creation dialog.
    connect(&gestion(), &saisie::TDBGestion2::AvantAjout, this, [this](bool& accepte) {
        if (accepte) {
            // Refusing the insertion keeps the navigator from opening a blank record; ajoute then
            // runs the dialog and brings the new rows in itself.
            accepte = false;
            ajoute();
        }
    });
    // The order as the database holds it now is what gets changed: the shop
    // floor or the board may have moved it since the list was read.
    connect(&gestion(), &saisie::TDBGestion2::AvantModif, this, [this](bool& accepte) {
        if (accepte) {
            accepte = relit();
        }
    });
    // The board is reloaded once the row is gone, using the key peutSupprimer kept, since the
    // current record is then another one. The key is cleared in either case so that it can't serve
    // a later deletion.
    connect(&dataset(), &db::DataSet::apresSuppression, this, [this] {
        if (m_planning != nullptr && m_planning->affiche() && m_cleSupprimee > 0) {
            m_planning->recharge(m_cleSupprimee);
        }
        m_cleSupprimee = 0;
    });
    // Applied at each activation as well as in appliqueDroits, so that a closed list is put back
    // to read-only whenever its window comes to the front.
    connect(this, &TFormBase::activee, this, [this] {
        if (m_clos) {
            gestion().setDroits(false, false, false);
            gestion().setLectureSeule(true);
        }
    });
    // The default way to create an order: the key made by the dialog, or no value when it is
    // cancelled. It is a replaceable function, and ajoute does nothing if it has been emptied.
    creation = [this]() -> std::optional<int> {
        // The "this->" is needed: the constructor's parameters have the same names as these
        // accessors and the lambda does not capture them.
        TFormCreationOF dialogue(*this->services().connexion, *this->services().interface, this->parametres(), this);
        if (dialogue.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return dialogue.cleCreee();
    };
    resize(980, 620);
}

TFormOFs::~TFormOFs() = default;

// Reads the current order again by its key and returns false, after a warning, when it is no
// longer in the view. It guards both change and deletion, so their tests bear on the present state
// and not on what the list showed.
bool TFormOFs::relit()
{
    const int c = cle();
    // Starts at false so that only a read that finds the row lets the caller go on.
    bool trouve = false;
    protege([this, c, &trouve] {
        trouve = dataset().relitCourant(description().selectSQL(QStringLiteral("C_OF = %1").arg(c)));
    });
    if (!trouve) {
        services().interface->bip();
        services().interface->avertissement(
            QStringLiteral("Cet OF a été soldé ou supprimé depuis l'affichage de la liste."));
        return false;
    }
    // The refresh is called by hand because the values under the current record may have changed:
    // the locks depend on the kind and state, and avantEcriture compares with the number read
    // here.
    protege([this] { enregistrementChange(); });
    return true;
}

// The key of the current order, or 0 when the dataset is closed or empty. The other methods take 0
// as "no record", so real keys are expected to be above it.
int TFormOFs::cle() const
{
    return dataset().Active() && !dataset().IsEmpty() ? dataset().valeur(QStringLiteral("C_OF")).toInt() : 0;
}

void TFormOFs::construitComposants()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("PageComposants"));
    auto* v = new QVBoxLayout(page);
    m_composants = tableLecture({QStringLiteral("Code"), QStringLiteral("Désignation"), QStringLiteral("Quantité"),
                                 QStringLiteral("Unité"), QStringLiteral("Famille")},
                                page);
    m_composants->setObjectName(QStringLiteral("GrilleComposants"));
    connect(m_composants, &QTableWidget::cellDoubleClicked, this, [this](int ligne, int) { sautComposant(ligne); });
    v->addWidget(m_composants, 3);
    auto* titreGroupes = new QLabel(QStringLiteral("OFs groupés :"), page);
    v->addWidget(titreGroupes);
    m_groupes = tableLecture({QStringLiteral("Numéro OF"), QStringLiteral("Opération"), QStringLiteral("Groupe"),
                              QStringLiteral("Quantité")},
                             page);
    m_groupes->setObjectName(QStringLiteral("GrilleGroupes"));
    v->addWidget(m_groupes, 1);
    v->addWidget(new QLabel(QStringLiteral("Informations :"), page));
    m_info = new QPlainTextEdit(page);
    m_info->setObjectName(QStringLiteral("MemoInfo"));
    m_info->setReadOnly(true);
    v->addWidget(m_info, 1);
    onglets().addTab(page, QStringLiteral("Composants"));
}

// Builds the progress tab from read-only boxes. The labels of the good quantity, the quantity made
// and the boxes validated are kept as members because afficheUnites rewords or hides them
// according to the article.
void TFormOFs::construitEncours()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("PageEncours"));
    auto* v = new QVBoxLayout(page);
    auto* haut = new QHBoxLayout;
    auto* gauche = new QFormLayout;
    auto* droite = new QFormLayout;
    // Makes a box and files it in m_encours under a column name. afficheEncours reads the dataset
    // by that same key, so a new box must be named after a column of the description.
    const auto champ = [this, page](const QString& nom) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QStringLiteral("Encours") + nom);
        e->setReadOnly(true);
        e->setMaximumWidth(200);
        m_encours.insert(nom, e);
        return e;
    };
    m_libelleBonne = new QLabel(QStringLiteral("Quantité bonne :"), page);
    m_libelleRealise = new QLabel(QStringLiteral("Quantité réalisée :"), page);
    m_libelleCartons = new QLabel(QStringLiteral("Cartons validés :"), page);
    gauche->addRow(QStringLiteral("Numéro OF :"), champ(QStringLiteral("N_OF")));
    gauche->addRow(m_libelleBonne, champ(QStringLiteral("QTE_BONNE")));
    gauche->addRow(m_libelleRealise, champ(QStringLiteral("QTE_REEL")));
    gauche->addRow(QStringLiteral("Rebut production :"), champ(QStringLiteral("REBUT_REEL")));
    gauche->addRow(QStringLiteral("Rebut hors production :"), champ(QStringLiteral("REBUT_MANUEL")));
    gauche->addRow(m_libelleCartons, champ(QStringLiteral("NB_CARTON_REEL")));
    for (int i = 0; i < kDatesOF.size(); ++i) {
        QLineEdit* e = champ(kDatesOF.at(i));
        // The date boxes are also kept in m_dates, in the order of kDatesOF, which lets
        // afficheDates fill them by position.
        m_dates << e;
        droite->addRow(kTitresDates.at(i), e);
    }
    haut->addLayout(gauche);
    haut->addSpacing(24);
    haut->addLayout(droite);
    haut->addStretch();
    v->addLayout(haut);
    v->addWidget(new QLabel(QStringLiteral("Consommation déclarée :"), page));
    m_consommation = tableLecture(
        {QStringLiteral("Composant"), QStringLiteral("Désignation"), QStringLiteral("Quantité utilisé (théo)")}, page);
    m_consommation->setObjectName(QStringLiteral("GrilleConsommation"));
    v->addWidget(m_consommation, 1);
    onglets().addTab(page, QStringLiteral("Encours"));
}

// Null for a name that has no box.
QLineEdit* TFormOFs::encours(const QString& champ) const { return m_encours.value(champ); }

// The base class sets its rights first, then the closed window overrides them. For open orders,
// only the restricted-change right is noted here; its effect on the fields depends on the record
// and is worked out in appliqueRestriction.
bool TFormOFs::appliqueDroits(saisie::TDroitsFenetres& droits)
{
    const bool ouvrir = TFormDescription::appliqueDroits(droits);
    if (m_clos) {
        // A view of what is ended: nothing is added, changed or deleted from here.
        gestion().setDroits(false, false, false);
        gestion().setLectureSeule(true);
        m_restreint = false;
    } else {
        m_restreint = saisie::aDroit(droits.DroitsFenetre(QString::fromLatin1(kNom)), saisie::Droit::ModifierSeul);
    }
    appliqueRestriction();
    return ouvrir;
}

// Works out the locked fields of a user with the restricted right; for others the list passed on
// is empty. Eight fields are locked whatever the record. Kind 0 or below, or no record, adds four
// more, and a state of 2 or above, or no record, adds OF_LANCEMENT. So an order of kind 1 in state
// 1 has 8 locked fields, and one of kind 0 in state 2 has 13. The result depends on the record,
// hence the call at each change of record.
void TFormOFs::appliqueRestriction()
{
    QStringList verrouilles;
    if (m_restreint) {
        verrouilles = {QStringLiteral("N_OF"),        QStringLiteral("C_ARTICLE"),        QStringLiteral("N_POSTE"),
                       QStringLiteral("C_OUTIL"),     QStringLiteral("N_OPERATION_GPAO"), QStringLiteral("C_TYPE_OF"),
                       QStringLiteral("C_OPERATION"), QStringLiteral("C_CLIENT")};
        const bool ouvert = dataset().Active() && !dataset().IsEmpty();
        if (!ouvert || dataset().valeur(QStringLiteral("C_TYPE_OF")).toInt() <= 0) {
            verrouilles << QStringLiteral("DATE_LIMITE") << QStringLiteral("QTE_LANCEE")
                        << QStringLiteral("OBSERVATION") << QStringLiteral("CADENCE_GPAO");
        }
        if (!ouvert || dataset().valeur(QStringLiteral("C_ETAT_OF")).toInt() >= 2) {
            verrouilles << QStringLiteral("OF_LANCEMENT");
        }
    }
    liaison().verrouille(verrouilles);
}

// Selects an order of the list and opens its entry page. The sign of the key is ignored, so -42
// shows order 42; false for 0 or an order the list does not hold.
bool TFormOFs::montreOF(int cleOF)
{
    const int c = std::abs(cleOF);
    if (c == 0 || !gestion().LocateCle(QStringLiteral("C_OF"), c)) {
        return false;
    }
    onglets().setCurrentIndex(PageModification);
    // Called here too because currentChanged is not sent when the entry page was already the
    // current one.
    afficheDates();
    afficheUnites();
    return true;
}

void TFormOFs::ajoute()
{
    if (!creation) {
        return;
    }
    const std::optional<int> nouvelle = creation();
    if (!nouvelle) {
        return;
    }
    QList<int> creees;
    protege([this, nouvelle, &creees] {
        // The orders made (one per step, under one number) come where the list
        // stands: a list of many orders is not read again to find them.
        const QString memeNumero = QStringLiteral("N_OF = (SELECT N_OF FROM SP_OF WHERE C_OF = %1)").arg(*nouvelle);
        // The full refresh is the fallback, when no row could be inserted or the new order can't
        // be found among those inserted. Orders of the number in state 5 or above are not
        // inserted.
        if (dataset().insereLignes(description().selectSQL(memeNumero + QStringLiteral(" AND C_ETAT_OF < 5"))) == 0 ||
            !gestion().LocateCle(QStringLiteral("C_OF"), *nouvelle)) {
            gestion().Rafraichir();
            gestion().LocateCle(QStringLiteral("C_OF"), *nouvelle);
        }
        db::Transaction t(*services().connexion, db::Transaction::Acces::Lecture);
        // Here the state is not filtered: the board is to reload each order bearing the number,
        // and not just the one whose key the dialog returned.
        db::Requete r(t, QStringLiteral("SELECT C_OF FROM SP_OF WHERE ") + memeNumero);
        r.execute();
        while (r.suivant()) {
            creees << r.valeur(0).toInt();
        }
        r.libere();
        t.valide();
    });
    if (m_planning != nullptr && m_planning->affiche()) {
        for (int c : creees) {
            m_planning->recharge(c);
        }
    }
}

// Brings what depends on the current record up to date. The number is kept trimmed and in upper
// case, the form avantEcriture compares with, and must be taken before the user can edit it. The
// detail queries run only while a detail tab is open, so moving through the list stays cheap
// elsewhere.
void TFormOFs::enregistrementChange()
{
    m_numeroLu = dataset().Active() && !dataset().IsEmpty()
                     ? dataset().valeur(QStringLiteral("N_OF")).toString().trimmed().toUpper()
                     : QString();
    choixOutils();
    afficheDates();
    afficheUnites();
    afficheEncours();
    appliqueRestriction();
    if (m_detailsOuverts) {
        chargeDetails(onglets().currentIndex());
    }
}

void TFormOFs::choixOutils()
{
    const int c = cle();
    const bool propres = c > 0 && dataset().valeur(QStringLiteral("C_TYPE_OF")).toInt() == 0;
    db::Connexion* connexion = services().connexion;
    // Read when the list is opened, not at each record: an order of kind 0 is
    // made with its own tools; one that has none yet (just created) may take any.
    liste(QStringLiteral("C_OUTIL"))->setLignes([connexion, c, propres] {
        const bool aSesOutils =
            propres &&
            !db::LitLignes(*connexion, QStringLiteral("SELECT FIRST 1 1 FROM SP_OF_OUTIL WHERE C_OF = ?"), {c})
                 .isEmpty();
        return saisie::LitLignesRecherche(*connexion, aSesOutils ? kOutilsOF.arg(c) : kOutils);
    });
}

// The board's dates win when it is shown and knows the order, as they may differ from those
// stored. Otherwise the stored dates appear only from state 1 on; in state 0, or without a record,
// the boxes are emptied.
void TFormOFs::afficheDates()
{
    const int c = cle();
    std::optional<std::array<double, 4>> planche;
    if (c > 0 && m_planning != nullptr && m_planning->affiche()) {
        planche = m_planning->dates(c);
    }
    const int etat = c > 0 ? dataset().valeur(QStringLiteral("C_ETAT_OF")).toInt() : 0;
    for (int i = 0; i < m_dates.size(); ++i) {
        QVariant v;
        if (planche) {
            v = planche->at(i);
        } else if (etat > 0) {
            v = dataset().valeur(kDatesOF.at(i));
        }
        m_dates.at(i)->setText(texteDate(v));
    }
}

// Switches the wording between pieces and kilograms according to the article's reference; without
// a record it falls back to pieces. The count of boxes only applies to pieces, so its label and
// its field are hidden together.
void TFormOFs::afficheUnites()
{
    const bool pieces = cle() == 0 || ArticleEnPieces(dataset().valeur(QStringLiteral("REF_ARTICLE")).toString());
    if (m_libelleCadence != nullptr) {
        m_libelleCadence->setText(QStringLiteral("Cadence (%1) :").arg(UniteCadence(pieces)));
    }
    m_libelleRealise->setText(pieces ? QStringLiteral("Quantité réalisée :") : QStringLiteral("Kgs réalisés :"));
    m_libelleBonne->setText(pieces ? QStringLiteral("Quantité bonne :") : QStringLiteral("Kgs bons :"));
    m_libelleCartons->setVisible(pieces);
    m_encours.value(QStringLiteral("NB_CARTON_REEL"))->setVisible(pieces);
}

void TFormOFs::afficheEncours()
{
    const bool ouvert = cle() > 0;
    for (auto it = m_encours.begin(); it != m_encours.end(); ++it) {
        // The dates are left to afficheDates, which may take them from the board; writing them
        // here would put the stored values back.
        if (kDatesOF.contains(it.key())) {
            continue;
        }
        const QVariant v = ouvert ? dataset().valeur(it.key()) : QVariant();
        // The order number is text and must not pass through texteNombre: "A12" would become 0 and
        // "00123" would lose its zeros.
        it.value()->setText(it.key() == QLatin1String("N_OF") ? v.toString().trimmed() : texteNombre(v));
    }
}

// Loads the detail tables when one of their tabs opens and empties them when leaving for another
// page. The load runs inside protege because its queries can fail.
void TFormOFs::pageChangee(int page)
{
    if (page == PageComposants || page == PageEncours) {
        protege([this, page] { chargeDetails(page); });
    } else {
        fermeDetails();
    }
    if (page == PageEncours || page == PageModification) {
        afficheDates();
    }
}

// Fills the tables of one detail tab for the current order and marks the details as open, after
// which enregistrementChange reloads them at each record until fermeDetails.
void TFormOFs::chargeDetails(int page)
{
    const int c = cle();
    db::Connexion& connexion = *services().connexion;
    m_detailsOuverts = true;
    if (page == PageComposants) {
        const QList<QVariantList> lignes =
            remplit(m_composants, connexion,
                    QStringLiteral("select REF_ARTICLE, LIB_ARTICLE, QUANTITE, UNITE, LIB_FAMILLE, TYPE_LIAISON, "
                                   "C_ARTICLE from SP_LISTE_COMPOSANTS_OF(:C_OF) order by REF_ARTICLE"),
                    c, 5);
        // Kept row for row with the table, since sautComposant uses the clicked row as an index.
        // Values 5 and 6 are TYPE_LIAISON and C_ARTICLE, read by the query but beyond the five
        // columns shown.
        m_liensComposants.clear();
        for (const QVariantList& l : lignes) {
            m_liensComposants.append({l.value(5).toInt(), l.value(6).toLongLong()});
        }
        remplit(m_groupes, connexion,
                QStringLiteral("select N_OF, N_OPERATION_GPAO, LIB_GROUPE, QUANTITE from SP_VUEOF_GROUPE "
                               "where C_OF = :C_OF order by LIB_GROUPE"),
                c, 4);
        // The memo is read alone: the list stays light over many orders.
        db::Transaction t(connexion, db::Transaction::Acces::Lecture);
        db::Requete r(t, QStringLiteral("SELECT INFO FROM SP_OF WHERE C_OF = :C_OF"));
        r.parametre(QStringLiteral("C_OF"), c);
        r.execute();
        m_info->setPlainText(r.suivant() ? r.valeur(0).toString() : QString());
        r.libere();
        t.valide();
    } else if (page == PageEncours) {
        remplit(m_consommation, connexion,
                QStringLiteral("select REF_ARTICLE, LIB_ARTICLE, QUANTITE_UTIL, UNITE from "
                               "SP_LISTE_COMPOSANTS_THEO(:C_OF) order by REF_ARTICLE"),
                c, 3);
    }
}

// Empties the detail tables and clears the flag, so that a change of record no longer runs their
// queries. The links go with the rows they describe, or a row index could point to a component of
// the previous order.
void TFormOFs::fermeDetails()
{
    m_detailsOuverts = false;
    m_composants->setRowCount(0);
    m_groupes->setRowCount(0);
    m_consommation->setRowCount(0);
    m_info->clear();
    m_liensComposants.clear();
}

void TFormOFs::sautComposant(int ligne)
{
    if (ligne < 0 || ligne >= m_liensComposants.size() || !services().ouvreFenetre) {
        return;
    }
    const auto [liaison, cleComposant] = m_liensComposants.at(ligne);
    // A link type other than 0 opens the article window, and 0 the material window.
    const QString fenetre = liaison != 0 ? QStringLiteral("FormArticle") : QStringLiteral("FormMatiere");
    // The permission function is optional: without one, the window is opened with no question
    // asked.
    if (services().peutOuvrir && !services().peutOuvrir(fenetre)) {
        return;
    }
    services().ouvreFenetre(fenetre, cleComposant);
}

// Stores the number trimmed, then refuses the save if it is taken or can't be checked. An existing
// order whose number is unchanged skips the query, which might otherwise find the order itself:
// "of12 " typed over "OF12" counts as unchanged.
bool TFormOFs::avantEcriture()
{
    const QString numero = dataset().valeur(QStringLiteral("N_OF")).toString().trimmed();
    dataset().setValeur(QStringLiteral("N_OF"), numero);
    const bool insertion = dataset().State() == db::DataSet::Etat::Insertion;
    if (!insertion && numero.toUpper() == m_numeroLu) {
        return true;
    }
    // A number is never given twice, blanks and case aside.
    bool existe = true;
    try {
        db::Transaction t(*services().connexion);
        db::Requete r(t, QStringLiteral("SELECT BEXIST FROM SP_OF_EXIST(:CHOF, :INUMOPERATION)"));
        r.parametre(QStringLiteral("CHOF"), numero);
        // A new order takes a number no order has; a renamed operation of an
        // order only needs its number free for that operation.
        r.parametre(QStringLiteral("INUMOPERATION"),
                    insertion ? 0 : dataset().valeur(QStringLiteral("N_OPERATION")).toInt());
        r.execute();
        // No row from the procedure means the number is free.
        existe = r.suivant() && r.valeur(0).toInt() != 0;
        r.libere();
        t.valide();
    } catch (const db::ErreurBase& e) {
        services().interface->avertissement(QStringLiteral("Erreur dans OFExist avec le message : ") + e.message());
        return false;
    }
    if (existe) {
        services().interface->bip();
        services().interface->avertissement(QStringLiteral("Le numéro d'OF spécifié existe déja."));
        return false;
    }
    return true;
}

// The number just saved becomes the reference, so a second save of the same record is compared
// with it and not with the one read before the change.
void TFormOFs::apresEcriture()
{
    m_numeroLu = dataset().valeur(QStringLiteral("N_OF")).toString().trimmed().toUpper();
    if (m_planning != nullptr && m_planning->affiche()) {
        m_planning->recharge(cle());
    }
}

// Checks the order as it stands in the database, then asks for confirmation. States 0 and 1 can be
// deleted if the order is not locked; from state 2 on it is refused.
bool TFormOFs::peutSupprimer()
{
    if (!relit()) {
        return false;
    }
    const int etat = dataset().valeur(QStringLiteral("C_ETAT_OF")).toInt();
    if (etat >= 2) {
        services().interface->bip();
        services().interface->avertissement(
            QStringLiteral("Il est interdit de supprimer un OF débuté.\n\rPour le supprimer, soldez le depuis le "
                           "terminal."));
        return false;
    }
    if (dataset().valeur(QStringLiteral("VERROUILLE")).toInt() != 0) {
        services().interface->bip();
        services().interface->avertissement(
            QStringLiteral("Il est interdit de supprimer un OF verrouiller.\n\rPour le supprimer, définissez "
                           "d'abord l'OF comme non verrouillé."));
        return false;
    }
    const int c = cle();
    const QString question = QStringLiteral("Etes-vous sûr de vouloir supprimer cet OF ?");
    // The warning about a linked order comes from the board, so it is given only when the board is
    // shown.
    const QString lie = m_planning != nullptr && m_planning->affiche() ? m_planning->ofLie(c) : QString();
    const QString texte =
        lie.isEmpty() ? question : QStringLiteral("ATTENTION : L'OF est lié à l'OF ") + lie + "\r\n\r\n" + question;
    if (!services().interface->question(texte)) {
        return false;
    }
    // Noted only after the user has agreed, for the handler that runs once the deletion is done.
    m_cleSupprimee = c;
    return true;
}

// A hidden window holds no detail rows and stops querying them as the record changes.
void TFormOFs::hideEvent(QHideEvent* event)
{
    fermeDetails();
    TFormDescription::hideEvent(event);
}

}  // namespace velt::planning
