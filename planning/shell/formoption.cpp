/*
 * Edits the planning display settings and the colour of mandatory fields in one dialog. The
 * constructor builds the controls, with one colour row per entry of the ReglagesCouleurs table
 * plus the mandatory one, and ends with charge, which fills them from TParametres. A change in a
 * box, a list or the colour chooser reaches modifie, which enables the two buttons. applique
 * writes the controls back, disables the buttons again and tells surApplique. m_couleurs, keyed by
 * setting name, ties the rows to loading and saving.
 */
#include "formoption.h"

#include "settings/parametres.h"
#include "ui/boitesmessages.h"
#include "ui/couleurs.h"
#include "ui/saisie/controles.h"
#include "ui/saisie/formbase.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace velt::planning {

namespace {

const QString kInit = QStringLiteral("Init");
const QString kObligatoire = QStringLiteral("CouleurObligatoire");
constexpr qint32 kObligatoireDefaut = 65280;

}  // namespace

const QVector<ReglageCouleur>& ReglagesCouleurs()
{
    // The order matters: the constructor puts the first eight entries in the left column and the
    // rest in the right. A new entry gets its row, its loading and its saving from this table
    // alone, but one inserted among the first eight pushes the eighth to the other column.
    static const QVector<ReglageCouleur> reglages = {
        {"Couleur du passé", "CouleurPasse", 12632256},
        {"Couleur du futur", "CouleurFutur", 15132390},
        {"Couleur du cadre des OF", "CouleurCadreOF", 8421504},
        {"Couleur des lignes paires", "CouleurLignePaire", 14342910},
        {"Couleur des lignes impaires", "CouleurLigneImpaire", 15592926},
        {"Couleur de la séparation", "CouleurSeparation", 10329501},
        {"Couleur préparation", "CouleurPreparation", 0},
        {"Couleur finalisation", "CouleurFinalisation", 8421504},
        {"Couleur OF lancement", "CouleurOFLancement", 10216071},
        {"Séparation verticale :", "CouleurSeparationDroite", 10329501},
        {"Couleur retasser groupe d'OFs :", "CouleurRetasserGroupe", 32768},
        {"Cadre des OFs en avance :", "CouleurOFAvance", 16711680},
        {"Cadre des OFs en retard :", "CouleurOFRetard", 255},
    };
    return reglages;
}

TFormOption::TFormOption(TParametres& parametres, QWidget* parent) : QDialog(parent, Qt::Tool), m_parametres(parametres)
{
    setObjectName(QString::fromLatin1(kNom));
    setWindowTitle(QStringLiteral("Options"));
    // Set before anything can call applique, which uses it without testing it; a caller may
    // replace it afterwards.
    message = [](const QString& texte) { MessageAvertissement(texte); };
    auto* principal = new QVBoxLayout(this);
    auto* colonnes = new QHBoxLayout;
    auto* gauche = new QFormLayout;
    auto* droite = new QFormLayout;
    const auto& reglages = ReglagesCouleurs();
    for (int i = 0; i < reglages.size(); ++i) {
        ajouteCouleur(i < 8 ? gauche : droite, QString::fromUtf8(reglages[i].libelle),
                      QString::fromLatin1(reglages[i].reglage));
        // The mandatory colour closes the left column, under the eighth entry. It stays out of the
        // table because charge and applique don't handle it under kInit as they do the others.
        if (i == 7) {
            ajouteCouleur(gauche, QStringLiteral("Champs obligatoires de saisie"), kObligatoire);
        }
    }
    m_bordure = new QSpinBox(this);
    m_bordure->setRange(0, 4);
    droite->addRow(QStringLiteral("Hauteur de la bordure des OFs"), m_bordure);
    m_fonte = new QFontComboBox(this);
    m_taille = new QSpinBox(this);
    m_taille->setRange(3, 20);
    droite->addRow(QStringLiteral("Police du planning"), m_fonte);
    droite->addRow(QStringLiteral("Taille de police :"), m_taille);
    colonnes->addLayout(gauche);
    colonnes->addSpacing(16);
    colonnes->addLayout(droite);
    principal->addLayout(colonnes);
    m_soldes = new QCheckBox(QStringLiteral("Afficher les OFs soldés de moins de 15 jours"), this);
    m_lumiere = new QCheckBox(QStringLiteral("Afficher le texte sur les OFs en surbrillance"), this);
    m_gras = new QCheckBox(QStringLiteral("Afficher le texte sur les OFs en gras"), this);
    for (QCheckBox* c : {m_soldes, m_lumiere, m_gras}) {
        principal->addWidget(c);
        // These connections exist before charge runs, so filling the controls also fires them;
        // m_chargement keeps modifie quiet meanwhile.
        connect(c, &QCheckBox::toggled, this, &TFormOption::modifie);
    }
    connect(m_bordure, &QSpinBox::valueChanged, this, &TFormOption::modifie);
    connect(m_taille, &QSpinBox::valueChanged, this, &TFormOption::modifie);
    connect(m_fonte, &QFontComboBox::currentFontChanged, this, &TFormOption::modifie);

    auto* boutons = new QDialogButtonBox(this);
    m_valider = boutons->addButton(QStringLiteral("Valider"), QDialogButtonBox::AcceptRole);
    m_appliquer = boutons->addButton(QStringLiteral("Appliquer"), QDialogButtonBox::ApplyRole);
    QPushButton* annuler = boutons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    connect(m_valider, &QPushButton::clicked, this, [this] {
        // The dialog closes only when applique succeeds, so a refused colour leaves it open with
        // the entries intact.
        if (applique()) {
            accept();
        }
    });
    connect(m_appliquer, &QPushButton::clicked, this, [this] { applique(); });
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    principal->addWidget(boutons);
    // Must come last: charge writes into every control and both buttons, which are null until
    // created above.
    charge();
}

// Builds one row, a field and its chooser button, and registers the field under its setting name.
// charge and applique look fields up by that name without a null test, so each setting they handle
// needs its row first.
void TFormOption::ajouteCouleur(QFormLayout* disposition, const QString& libelle, const QString& reglage)
{
    auto* ligne = new QHBoxLayout;
    auto* champ = new QLineEdit(this);
    champ->setObjectName(QStringLiteral("Edit") + reglage);
    champ->setFocusPolicy(Qt::ClickFocus);  // the Tab key goes from button to button
    champ->setFixedWidth(90);
    auto* bouton = new QToolButton(this);
    bouton->setText(QStringLiteral("..."));
    ligne->addWidget(champ);
    ligne->addWidget(bouton);
    ligne->addStretch();
    disposition->addRow(libelle, ligne);
    m_couleurs.insert(reglage, champ);
    connect(champ, &QLineEdit::textChanged, this, [this, champ] { peint(champ); });
    connect(bouton, &QToolButton::clicked, this, [this, reglage, champ] {
        bool nombre = false;
        qint32 couleur = champ->text().toInt(&nombre);
        // Text that is not a number, an empty field included, starts the chooser from the window
        // background, the same colour peint shows for it.
        if (!nombre) {
            couleur = depuisQColor(palette().color(QPalette::Window));
        }
        if (ChoisirCouleur(m_parametres, this, couleur)) {
            choisitCouleur(reglage, couleur);
        }
    });
}

void TFormOption::peint(QLineEdit* champ)
{
    // The field reads as a swatch: text and background in the colour itself.
    bool nombre = false;
    const qint32 valeur = champ->text().toInt(&nombre);
    const QColor couleur = nombre ? versQColor(valeur) : palette().color(QPalette::Window);
    QPalette p = champ->palette();
    p.setColor(QPalette::Base, couleur);
    p.setColor(QPalette::Text, couleur);
    champ->setPalette(p);
}

void TFormOption::choisitCouleur(const QString& reglage, qint32 couleur)
{
    // A name with no row gives null here and the call does nothing.
    if (QLineEdit* champ = m_couleurs.value(reglage)) {
        champ->setText(QString::number(couleur));
        // setText only leads to peint through textChanged, so the change has to be reported
        // separately.
        modifie();
    }
}

void TFormOption::modifie()
{
    if (!m_chargement) {
        m_valider->setEnabled(true);
        m_appliquer->setEnabled(true);
    }
}

void TFormOption::charge()
{
    // Held until the end of the method, so that setting the controls doesn't count as a user's
    // change.
    m_chargement = true;
    for (const ReglageCouleur& r : ReglagesCouleurs()) {
        const QString nom = QString::fromLatin1(r.reglage);
        m_couleurs.value(nom)->setText(QString::number(m_parametres.LitEntier(kInit, nom, r.defaut)));
    }
    m_couleurs.value(kObligatoire)
        ->setText(QString::number(m_parametres.LitEntier({}, kObligatoire, kObligatoireDefaut)));
    m_bordure->setValue(m_parametres.LitEntier(kInit, QStringLiteral("BordureOF"), 0));
    // The setting says that ended orders are hidden while the box says that they are shown, hence
    // the inversion here and in applique. With the default of true the box starts unchecked.
    m_soldes->setChecked(!m_parametres.LitBooleen(kInit, QStringLiteral("OFSoldeSupprime"), true));
    m_lumiere->setChecked(m_parametres.LitBooleen(kInit, QStringLiteral("EcritLumiere"), true));
    m_gras->setChecked(m_parametres.LitBooleen(kInit, QStringLiteral("EcritGras"), false));
    m_fonte->setCurrentFont(QFont(m_parametres.LitChaine(kInit, QStringLiteral("FontePlanning"), font().family())));
    m_taille->setValue(m_parametres.LitEntier(kInit, QStringLiteral("FontePlanningTaille"), 7));
    // The reference against which applique detects a change of this box.
    m_soldesAvant = m_soldes->isChecked();
    m_valider->setEnabled(false);
    m_appliquer->setEnabled(false);
    m_chargement = false;
}

// Checks and writes the table's colours first, then the other display settings, then the mandatory
// colour, and calls surApplique once everything is stored.
bool TFormOption::applique()
{
    for (const ReglageCouleur& r : ReglagesCouleurs()) {
        const QString nom = QString::fromLatin1(r.reglage);
        bool nombre = false;
        const qint32 valeur = m_couleurs.value(nom)->text().toInt(&nombre);
        if (!nombre) {
            message(QStringLiteral("'%1' n'est pas une valeur entière correcte.").arg(m_couleurs.value(nom)->text()));
            // Leaving here skips surApplique and keeps both buttons as they were, so the user can
            // correct the field and try again.
            return false;
        }
        m_parametres.EcritEntier(kInit, nom, valeur);
    }
    m_parametres.EcritEntier(kInit, QStringLiteral("BordureOF"), m_bordure->value());
    m_parametres.EcritBooleen(kInit, QStringLiteral("OFSoldeSupprime"), !m_soldes->isChecked());
    m_parametres.EcritBooleen(kInit, QStringLiteral("EcritLumiere"), m_lumiere->isChecked());
    m_parametres.EcritBooleen(kInit, QStringLiteral("EcritGras"), m_gras->isChecked());
    m_parametres.EcritChaine(kInit, QStringLiteral("FontePlanning"), m_fonte->currentFont().family());
    m_parametres.EcritEntier(kInit, QStringLiteral("FontePlanningTaille"), m_taille->value());
    // Compared before the reference moves. A box loaded unchecked and applied checked gives true;
    // applying again without touching it gives false, since the reference has followed.
    const bool soldesChange = m_soldes->isChecked() != m_soldesAvant;
    m_soldesAvant = m_soldes->isChecked();
    m_valider->setEnabled(false);
    m_appliquer->setEnabled(false);

    bool nombre = false;
    const qint32 obligatoire = m_couleurs.value(kObligatoire)->text().toInt(&nombre);
    // Compared with the stored value so that the walk over the open windows happens only on a real
    // change.
    if (nombre && obligatoire != m_parametres.LitEntier({}, kObligatoire, kObligatoireDefaut)) {
        // Stored before the loop, which hands these same parameters to each marker.
        m_parametres.EcritEntier({}, kObligatoire, obligatoire);
        // Every open window's mandatory fields take the new colour at once.
        for (saisie::TFormBase* f : saisie::TFormBase::fenetresOuvertes()) {
            for (saisie::TChampsObligatoires* marqueur : f->findChildren<saisie::TChampsObligatoires*>()) {
                marqueur->setTous(true, &m_parametres);
            }
        }
    }
    m_parametres.synchronise();
    // Called after all the writes, so a listener that reads the settings again finds the new
    // values. The test is needed because calling an empty std::function throws.
    if (surApplique) {
        surApplique(soldesChange);
    }
    return true;
}

}  // namespace velt::planning
