/*
 * Builds the window that lists the workshops and edits one record at a time. The dataset reads
 * SP_ATELIER, the navigator drives it, and the bar, the grid and the bound fields work through
 * that navigator. The constructor creates dataset, navigator and controls in that order, and the
 * rows are read when ouvre() is called. Saving goes through avantValidation(), which checks the
 * mandatory fields and then gives a new workshop its key.
 */
#include "masterdata/formatelier.h"

#include "db/dataset.h"
#include "saisie/droits.h"
#include "saisie/gestion.h"
#include "ui/saisie/barregestion.h"
#include "ui/saisie/controles.h"
#include "ui/saisie/grilleplus.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace velt::planning {

namespace {

// One row of the table below makes one label, one edit and one binding in construit(); entier
// picks the integer editor, right-aligned, instead of a plain line edit.
struct ChampFenetre {
    const char* champ;
    const char* controle;
    const char* titre;
    bool entier;
};

// The window's fields: column, control name, title, kind.
constexpr ChampFenetre kChamps[] = {
    {"C_ATELIER", "EditCode", "Code", true},
    {"LIB_ATELIER", "EditLibelle", "Libellé", false},
    {"CODE_GPAO", "EditCodeGPAO", "Code GPAO", false},
    {"MACHINEFICTIVE", "EditMachineFictive", "Machine fictive", true},
    {"DEBUT_RESERVATION", "EditDebutReservation", "Début réservation", false},
};

}  // namespace

// The connection and the interface are kept as references, so both must outlive the window. The
// navigator has to exist before construit(), which dereferences it, and construit() has to run
// before ajouteGrille(), which takes the grid it makes.
TFormAtelier::TFormAtelier(TParametres& parametres, db::Connexion& connexion, saisie::InterfaceGestion& interface,
                           std::function<qint64(const QString&)> nouvelleCle, QWidget* parent)
    : TFormBase(parametres, QString::fromLatin1(kNom), parent),
      m_connexion(connexion),
      m_interface(interface),
      m_nouvelleCle(std::move(nouvelleCle))
{
    setWindowTitle(QStringLiteral("Ateliers"));
    m_dataset = std::make_unique<db::DataSet>();
    m_dataset->setObjectName(QStringLiteral("Ateliers"));
    m_dataset->setConnexion(&m_connexion);
    // C_ATELIER must stay the first column: avantValidation() reads and writes the key as field 0.
    m_dataset->setSelectSQL(
        QStringLiteral("SELECT C_ATELIER, LIB_ATELIER, CODE_GPAO, MACHINEFICTIVE, DEBUT_RESERVATION FROM "
                       "SP_ATELIER\nORDER BY C_ATELIER"));
    m_dataset->setTableModifiable(QStringLiteral("SP_ATELIER"), {QStringLiteral("C_ATELIER")});
    m_dataset->decritChamp(QStringLiteral("C_ATELIER"), QStringLiteral("Code"), 1, 9999);
    m_dataset->decritChamp(QStringLiteral("LIB_ATELIER"), QStringLiteral("Libellé"));
    m_dataset->decritChamp(QStringLiteral("CODE_GPAO"), QStringLiteral("Code GPAO"));
    m_dataset->decritChamp(QStringLiteral("MACHINEFICTIVE"), QStringLiteral("Machine fictive"), 0, 32767);
    m_dataset->decritChamp(QStringLiteral("DEBUT_RESERVATION"), QStringLiteral("Début réservation"));
    m_gestion = std::make_unique<saisie::TDBGestion2>(m_interface);
    m_gestion->setDataSet(m_dataset.get());
    construit();
    ajouteGestion(m_gestion.get());
    ajouteGrille(m_grille);
    // A new workshop starts with the column's default, as the database would give it.
    connect(m_gestion.get(), &saisie::TDBGestion2::OnClickAjouter, this,
            [this] { m_dataset->setValeur(QStringLiteral("MACHINEFICTIVE"), 0); });
    // accepte comes in by reference, so a refusal already given by another handler is kept and no
    // key is drawn for it.
    connect(m_gestion.get(), &saisie::TDBGestion2::AvantValidation, this, [this](bool& accepte) {
        if (accepte) {
            accepte = avantValidation();
        }
    });
}

// The search is limited to direct children because each of them deletes its own; a recursive list
// would hold pointers already freed when they are reached.
TFormAtelier::~TFormAtelier()
{
    // The bar, the list and the bound fields refer to the navigator and the
    // dataset, which are members: they go first.
    qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
    m_grille = nullptr;
}

void TFormAtelier::construit()
{
    auto* principal = new QVBoxLayout(this);
    principal->setContentsMargins(6, 6, 6, 6);
    m_barre = new saisie::BarreGestion2(*m_gestion, this);
    m_barre->installeRaccourcis(this);
    principal->addWidget(m_barre);

    auto* separateur = new QSplitter(Qt::Horizontal, this);
    separateur->setObjectName(QStringLiteral("SplitterAteliers"));
    m_grille = new saisie::TDBGridPlus(*m_gestion, m_interface, separateur);
    m_grille->setObjectName(QStringLiteral("GrilleAteliers"));
    m_grille->litCouleurs(parametres());
    separateur->addWidget(m_grille);

    auto* fiche = new QGroupBox(QStringLiteral("Atelier"), separateur);
    auto* formulaire = new QFormLayout(fiche);
    formulaire->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_liaison = new saisie::LiaisonChamps(*m_gestion, m_interface, this);
    for (const ChampFenetre& c : kChamps) {
        QLineEdit* edit = c.entier ? static_cast<QLineEdit*>(new saisie::TDBEditEntier(fiche)) : new QLineEdit(fiche);
        edit->setObjectName(QString::fromLatin1(c.controle));
        if (c.entier) {
            static_cast<saisie::TEditNumerique*>(edit)->setAlignment(Qt::AlignRight);
        }
        auto* titre = new QLabel(QString::fromUtf8(c.titre), fiche);
        // Dropping the four letters of "Edit" pairs the names: EditLibelle gives LabelLibelle, the
        // name passed to the mandatory marker below.
        titre->setObjectName(QStringLiteral("Label") + QString::fromLatin1(c.controle).mid(4));
        titre->setBuddy(edit);
        formulaire->addRow(titre, edit);
        m_liaison->lie(edit, QString::fromLatin1(c.champ));
    }
    separateur->addWidget(fiche);
    separateur->setStretchFactor(0, 3);
    separateur->setStretchFactor(1, 2);
    principal->addWidget(separateur, 1);

    auto* bas = new QHBoxLayout;
    m_position = new QLabel(this);
    m_jauge = new saisie::TMaJauge(this);
    m_jauge->setFixedSize(150, 16);
    m_jauge->setMax(20);
    bas->addWidget(m_position, 1);
    bas->addWidget(m_jauge);
    principal->addLayout(bas);

    m_obligatoires = new saisie::TChampsObligatoires(this, m_interface);
    m_obligatoires->setTous(true, &parametres());
    m_obligatoires->setChamps({QStringLiteral("EditLibelle=Le libellé de l'atelier est obligatoire."),
                               QStringLiteral("LabelLibelle"), QStringLiteral("EditMachineFictive")});

    const auto positionChange = [this] {
        // An inactive dataset counts as empty. RecNo() is zero-based, hence the + 1, and a "+"
        // follows the count until all rows are read, as in "Atelier 3 sur 50+".
        const int n = m_dataset->Active() ? m_dataset->RecordCount() : 0;
        const int i = m_dataset->RecNo() + 1;
        m_position->setText(
            n == 0 ? QStringLiteral("Aucun atelier")
                   : QStringLiteral("Atelier %1 sur %2%3").arg(i).arg(n).arg(m_dataset->toutLu() ? "" : "+"));
        // Rounded up so that the first record already shows: with a maximum of 20 and n = 50,
        // record 1 gives (20 + 49) / 50 = 1 and record 50 gives (1000 + 49) / 50 = 20. The test on
        // n avoids a division by zero.
        m_jauge->setPosition(n == 0 ? 0 : (i * m_jauge->Max() + n - 1) / n);
    };
    connect(m_gestion.get(), &saisie::TDBGestion2::OnChangeElement, this, positionChange);
    connect(m_gestion.get(), &saisie::TDBGestion2::OnChangeEtat, this, positionChange);
    setTabOrder(m_grille, champ(QStringLiteral("EditCode")));
    resize(900, 480);
    setMinimumSize(640, 320);
}

QLineEdit* TFormAtelier::champ(const QString& nom) const { return findChild<QLineEdit*>(nom); }

void TFormAtelier::ouvre()
{
    if (!m_dataset->Active()) {
        m_dataset->Open();
    }
}

// Runs before a record is written; false refuses it. The mandatory check comes first so that a
// refused record draws no key, and a code already typed is kept, since the generator serves only
// an insertion whose field 0 is null.
bool TFormAtelier::avantValidation()
{
    if (!m_obligatoires->Verifie()) {
        return false;
    }
    // A new workshop without a code gets the next one from the generator, only
    // now, so that an abandoned record uses no key.
    if (m_dataset->State() == db::DataSet::Etat::Insertion && m_dataset->valeur(0).isNull()) {
        // Without a generator function the key is -1, handled like a failed draw: the validation
        // is refused and the code stays empty.
        const qint64 cle = m_nouvelleCle ? m_nouvelleCle(QStringLiteral("ATELIER")) : -1;
        if (cle < 0) {
            return false;
        }
        m_dataset->setValeur(0, cle);
    }
    return true;
}

}  // namespace velt::planning
