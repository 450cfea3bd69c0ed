/*
 * Holds the options dialog with its colour fields, the password dialog and the window that shows
 * the scenario results. The options go round in a circle: remplit loads the server's display
 * constants into the widgets, each edit goes through modifie, which enables the two saving
 * buttons, and applique gathers the widgets into a new set for the server. Six colour fields share
 * one array whose order must be the same when they are built, filled and read. A password change
 * goes to the server at once, apart from that circle.
 */
#include "fenetreoptions.h"

#include "motdepasse.h"
#include "serveursuivi.h"
#include "settings/parametres.h"
#include "ui/boitesmessages.h"
#include "ui/couleurs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velt::serveur {

ChampCouleur::ChampCouleur(QWidget* parent) : QLineEdit(parent)
{
    // Listening to textChanged covers typing as well as setCouleur, so the field is repainted in
    // both cases.
    connect(this, &QLineEdit::textChanged, this, &ChampCouleur::actualise);
}

void ChampCouleur::setCouleur(qint32 couleur) { setText(QString::number(couleur)); }

// Text that is not a number reads as 0.
qint32 ChampCouleur::couleur() const { return text().toInt(); }

// Paints the background and the text in the same colour, so the number disappears and the field
// serves as a colour sample. Text that does not convert, such as "12x" or an empty field, takes
// the window's own colour.
void ChampCouleur::actualise()
{
    bool ok = false;
    const qint32 valeur = text().toInt(&ok);
    QPalette p = palette();
    const QColor c = ok ? versQColor(valeur) : palette().color(QPalette::Window);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Text, c);
    setPalette(p);
}

TFormPasswordChange::TFormPasswordChange(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Mot de passe"));
    auto* forme = new QFormLayout(this);
    const auto champ = [this] {
        auto* e = new QLineEdit(this);
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(MotDePasse::kLongueurMax);
        return e;
    };
    m_actuel = champ();
    m_nouveau = champ();
    m_confirmation = champ();
    forme->addRow(QStringLiteral("Mot de passe actuel :"), m_actuel);
    forme->addRow(QStringLiteral("Nouveau MDP :"), m_nouveau);
    forme->addRow(QStringLiteral("Confirmation MDP :"), m_confirmation);
    auto* boutons = new QDialogButtonBox(this);
    boutons->addButton(QStringLiteral("Valider"), QDialogButtonBox::AcceptRole);
    boutons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    forme->addRow(boutons);
    connect(boutons, &QDialogButtonBox::accepted, this, &TFormPasswordChange::valide);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Checks only the new password against its confirmation; the current one is judged later by the
// server. A refusal text keeps the dialog open with what was typed, an empty one closes it as
// accepted.
void TFormPasswordChange::valide()
{
    m_refus = MotDePasse::Refus(m_nouveau->text(), m_confirmation->text());
    if (!m_refus.isEmpty()) {
        MessageAvertissement(m_refus);
        return;
    }
    accept();
}

// Three colours, each with its dialog, in a group; the group and its grid.
std::pair<QGroupBox*, QGridLayout*> TFormOption::groupeCouleurs(const QString& titre, const QStringList& libelles,
                                                                int premier)
{
    auto* groupe = new QGroupBox(titre, this);
    auto* grille = new QGridLayout(groupe);
    for (int i = 0; i < 3; ++i) {
        auto* champ = new ChampCouleur(groupe);
        // The group's first position shifts its three fields: 0 fills places 0 to 2 for the rate,
        // 3 fills places 3 to 5 for quality.
        m_couleurs[premier + i] = champ;
        auto* choisir = new QPushButton(QStringLiteral("..."), groupe);
        grille->addWidget(new QLabel(libelles[i], groupe), i, 0);
        grille->addWidget(champ, i, 1);
        grille->addWidget(choisir, i, 2);
        // Only typing emits textEdited, so remplit can set the colours without marking the options
        // as changed. For the same reason the colour picker below has to call modifie itself.
        connect(champ, &QLineEdit::textEdited, this, &TFormOption::modifie);
        connect(choisir, &QPushButton::clicked, this, [this, champ] {
            qint32 c = champ->couleur();
            if (ChoisirCouleur(m_serveur.parametres(), this, c)) {
                champ->setCouleur(c);
                modifie();
            }
        });
    }
    return std::make_pair(groupe, grille);
}

// The real rate's colours and how "equal" is judged.
QGroupBox* TFormOption::groupeCadence()
{
    auto [cadence, grilleCadence] =
        groupeCouleurs(QStringLiteral("Affichage de la cadence réel"),
                       {QStringLiteral("Si < cadence théorique"), QStringLiteral("Si = cadence théorique"),
                        QStringLiteral("Si > cadence théorique")},
                       0);
    // The three colours take rows 0 to 2 of the grid, so the tolerance choices start at row 3.
    m_secondes = new QRadioButton(QStringLiteral("Egale si +/- Z secondes, avec Z="), cadence);
    m_pourcent = new QRadioButton(QStringLiteral("Egale si +/- Z %, avec Z="), cadence);
    m_bandeSecondes = new QDoubleSpinBox(cadence);
    m_bandePourcent = new QDoubleSpinBox(cadence);
    for (QDoubleSpinBox* b : {m_bandeSecondes, m_bandePourcent}) {
        b->setDecimals(2);
        b->setRange(0, 10000);
        // Unlike textEdited, valueChanged also answers to values set by the program; remplit
        // therefore blocks it while loading.
        connect(b, &QDoubleSpinBox::valueChanged, this, &TFormOption::modifie);
    }
    grilleCadence->addWidget(m_secondes, 3, 0);
    grilleCadence->addWidget(m_bandeSecondes, 3, 1);
    grilleCadence->addWidget(m_pourcent, 4, 0);
    grilleCadence->addWidget(m_bandePourcent, 4, 1);
    // The two radio buttons share a parent and exclude each other, so choosing the percentage
    // switches this one off. One connection is enough to follow both.
    connect(m_secondes, &QRadioButton::toggled, this, [this](bool secondes) {
        m_bandeSecondes->setEnabled(secondes);
        m_bandePourcent->setEnabled(!secondes);
        modifie();
    });
    return cadence;
}

QLayout* TFormOption::boutons()
{
    auto* boutons = new QHBoxLayout;
    auto* mdp = new QPushButton(QStringLiteral("Mot de passe"), this);
    mdp->setToolTip(QStringLiteral("Changement du mot de passe"));
    m_valider = new QPushButton(QStringLiteral("Valider"), this);
    m_appliquer = new QPushButton(QStringLiteral("Appliquer"), this);
    auto* annuler = new QPushButton(QStringLiteral("Annuler"), this);
    boutons->addWidget(mdp);
    boutons->addStretch();
    boutons->addWidget(m_valider);
    boutons->addWidget(m_appliquer);
    boutons->addWidget(annuler);
    connect(m_appliquer, &QPushButton::clicked, this, &TFormOption::applique);
    connect(m_valider, &QPushButton::clicked, this, [this] {
        // The dialog closes only if applying succeeded.
        if (applique()) {
            accept();
        }
    });
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(mdp, &QPushButton::clicked, this, [this] {
        // The dialog is a local object that still exists after exec, so its fields can be read.
        // The change is sent straight away, and cancelling the options afterwards does not undo
        // it.
        TFormPasswordChange fenetre(this);
        if (fenetre.exec() == QDialog::Accepted) {
            const QString refus = changeMotDePasse(fenetre.actuel()->text(), fenetre.nouveau()->text());
            if (!refus.isEmpty()) {
                MessageAvertissement(refus);
            }
        }
    });
    return boutons;
}

TFormOption::TFormOption(ServeurSuivi& serveur, QWidget* parent) : QDialog(parent), m_serveur(serveur)
{
    setWindowTitle(QStringLiteral("Options"));
    auto* principal = new QVBoxLayout(this);
    principal->addWidget(groupeCadence());
    auto [qualite, grilleQualite] =
        groupeCouleurs(QStringLiteral("Affichage du taux qualité"),
                       {QStringLiteral("Si < taux théorique"), QStringLiteral("Si = taux théorique"),
                        QStringLiteral("Si > taux théorique")},
                       3);
    Q_UNUSED(grilleQualite);
    principal->addWidget(qualite);

    principal->addLayout(boutons());
    // Comes last: it writes to the colour fields, the tolerance boxes and the two buttons created
    // above.
    remplit();
}

// Loads the server's constants into the widgets and leaves the dialog in its unchanged state.
void TFormOption::remplit()
{
    const liaison::Constantes& c = m_serveur.liaison().ConstantesAffichage;
    const qint32 valeurs[6] = {c.CouleurCadenceInf, c.CouleurCadenceEgale, c.CouleurCadenceSup,
                               c.CouleurQualiteInf, c.CouleurQualiteEgale, c.CouleurQualiteSup};
    for (int i = 0; i < 6; ++i) {
        m_couleurs[i]->setCouleur(valeurs[i]);
    }
    const QSignalBlocker b1(m_bandeSecondes);
    const QSignalBlocker b2(m_bandePourcent);
    m_bandeSecondes->setValue(c.BandeSecondes);
    m_bandePourcent->setValue(c.BandePourcent);
    (c.EgaleEnSecondes != 0 ? m_secondes : m_pourcent)->setChecked(true);
    // Set directly because the toggled handler may not run: if the percentage is chosen while the
    // seconds button was never on, that button does not change state.
    m_bandeSecondes->setEnabled(c.EgaleEnSecondes != 0);
    m_bandePourcent->setEnabled(c.EgaleEnSecondes == 0);
    // Must stay at the end, as checking a radio button above can call modifie and enable both
    // buttons.
    m_valider->setEnabled(false);
    m_appliquer->setEnabled(false);
}

void TFormOption::modifie()
{
    m_valider->setEnabled(true);
    m_appliquer->setEnabled(true);
}

// Reads the widgets back in the order used by remplit. The choice of unit becomes 1 for seconds
// and 0 for percent, and both tolerances are kept, including the one that is disabled.
liaison::Constantes TFormOption::constantes() const
{
    liaison::Constantes c;
    c.CouleurCadenceInf = m_couleurs[0]->couleur();
    c.CouleurCadenceEgale = m_couleurs[1]->couleur();
    c.CouleurCadenceSup = m_couleurs[2]->couleur();
    c.CouleurQualiteInf = m_couleurs[3]->couleur();
    c.CouleurQualiteEgale = m_couleurs[4]->couleur();
    c.CouleurQualiteSup = m_couleurs[5]->couleur();
    c.EgaleEnSecondes = m_secondes->isChecked() ? 1 : 0;
    c.BandeSecondes = m_bandeSecondes->value();
    c.BandePourcent = m_bandePourcent->value();
    return c;
}

bool TFormOption::applique()
{
    m_serveur.appliqueConstantes(constantes());
    // With nothing left to save, both buttons wait for the next edit.
    m_valider->setEnabled(false);
    m_appliquer->setEnabled(false);
    return true;
}

// Gives back the server's refusal text, which the caller shows when it is not empty.
QString TFormOption::changeMotDePasse(const QString& actuel, const QString& nouveau)
{
    return m_serveur.changeMotDePasse(actuel, nouveau);
}

TFormResultScenario::TFormResultScenario(const QString& dossier, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_dossier(dossier)
{
    setWindowTitle(QStringLiteral("Résultat des scénarios"));
    auto* principal = new QVBoxLayout(this);
    m_texte = new QPlainTextEdit(this);
    m_texte->setReadOnly(true);
    principal->addWidget(m_texte);
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), this);
    fermer->setToolTip(QStringLiteral("Fermer la fenêtre"));
    principal->addWidget(fermer, 0, Qt::AlignRight);
    connect(fermer, &QPushButton::clicked, this, &QDialog::close);
    resize(600, 400);
}

QString TFormResultScenario::texte() const { return m_texte->toPlainText(); }

// Reads the file again at each showing, so reopening the window gives the latest results. If it
// cannot be opened, the full path appears in the text instead of an empty page.
void TFormResultScenario::showEvent(QShowEvent* event)
{
    const QString chemin = QDir(m_dossier).absoluteFilePath(QStringLiteral("ResultScenario.txt"));
    QFile f(chemin);
    m_texte->setPlainText(f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll())
                                                      : QStringLiteral("Fichier %1 introuvable.").arg(chemin));
    QDialog::showEvent(event);
}

}  // namespace velt::serveur
