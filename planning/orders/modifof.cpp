/*
 * Edits one order of the board in place: the dialog holds a reference to the order and writes to
 * it only in valide, once the checks have passed. The kind of line decides which panel is visible,
 * the tools or the subcontractor's state and quantity. AppliqueSousTraitance turns the declared
 * state into an order state and dates, while AppliqueModification carries the differences between
 * two snapshots of an order over to the order itself.
 */
#include "orders/modifof.h"

#include "db/erreur.h"
#include "db/firebird.h"
#include "orders/unites.h"
#include "saisie/gestion.h"
#include "ui/boitesmessages.h"
#include "ui/saisie/controles.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace velt::planning {

namespace {

// Instants are counted in days, so this is twelve hours and can be subtracted from a date
// directly.
constexpr Duree kDemiJournee = 0.5;
const QString kBleuCiel = QStringLiteral("QListWidget { background: #87CEEB; }");

QString texteCadence(double v) { return QString::number(std::llround(v)); }

}  // namespace

// Relies on the numeric order of TEtatOF: eoTermine and everything above it count as ended,
// everything below it other than eoEnCours as not started.
EtatSousTraitance EtatSousTraitanceDe(int etatOF)
{
    if (etatOF == static_cast<int>(TEtatOF::eoEnCours)) {
        return EtatSousTraitance::EnCours;
    }
    return etatOF < static_cast<int>(TEtatOF::eoTermine) ? EtatSousTraitance::NonDebute : EtatSousTraitance::Termine;
}

// The text for NonDebute stands after the switch, so every path returns a string. The accents are
// UTF-8, and the combo box decodes them as such.
const char* TexteEtatSousTraitance(EtatSousTraitance etat)
{
    switch (etat) {
        case EtatSousTraitance::EnCours:
            return "En cours";
        case EtatSousTraitance::Termine:
            return "Terminé";
        case EtatSousTraitance::NonDebute:
            break;
    }
    return "Non débuté";
}

// The end is settled before the start, because the start is derived from it. With now at 100.0, an
// ended order running from 99.8 to 101.0 gets its end drawn back to 100.0; 99.5 is not after 99.8,
// so the start moves to 99.5 and the production start follows. An order not started keeps its
// dates.
void AppliqueSousTraitance(TUnOfKTR& of, EtatSousTraitance etat, double quantite, Instant maintenant)
{
    switch (etat) {
        case EtatSousTraitance::NonDebute:
            of.EtatOF = TEtatOF::eoPlannifie;
            break;
        case EtatSousTraitance::EnCours:
            of.EtatOF = TEtatOF::eoEnCours;
            break;
        case EtatSousTraitance::Termine:
            of.EtatOF = TEtatOF::eoTermine;
            break;
    }
    // Written for all three states, so declaring an order not started also replaces its quantity.
    of.QtRealise = quantite;
    if (etat == EtatSousTraitance::Termine) {
        // Ended: it cannot end later than now, and it lasted at least half a day.
        if (of.FinOF() > maintenant) {
            of.setFinOF(maintenant);
        }
        of.setFinProduction(of.FinOF());
        if (of.FinOF() - kDemiJournee <= of.DebutOF()) {
            of.setDebutOF(of.FinOF() - kDemiJournee);
            of.setDebutProduction(of.DebutOF());
        }
    }
    // Shared by running and ended orders: neither may start in the future. A running order keeps
    // its planned end, as only the ended case above touches it.
    if (etat != EtatSousTraitance::NonDebute) {
        if (of.DebutOF() > maintenant) {
            of.setDebutOF(maintenant);
        }
        of.setDebutProduction(of.DebutOF());
        of.setDatePointage(maintenant);
    }
}

// Writes only the fields that differ between the two snapshots, so a value that changed on the
// order while the dialog was open survives unless the dialog changed the same one. If the
// coefficient went from 1.0 to 1.2 and nothing else moved, only CoeffCadence is written.
void AppliqueModification(TUnOfKTR& of, const TUnOfKTR& avant, const TUnOfKTR& apres)
{
    if (apres.CoeffCadence != avant.CoeffCadence) {
        of.CoeffCadence = apres.CoeffCadence;
    }
    // The tool's fields move as one block, so the reference, the multiple-order flag and the
    // linked tool keep belonging to CodeOutil. OutilChoisi alone is not enough, since valide also
    // sets it when the same tool is confirmed.
    if (apres.OutilChoisi && apres.CodeOutil != avant.CodeOutil) {
        of.CodeOutil = apres.CodeOutil;
        of.RefOutil = apres.RefOutil;
        of.MultiOF = apres.MultiOF;
        of.CodeOutilLie = apres.CodeOutilLie;
        of.OutilChoisi = true;
    }
    // State and quantity travel together: a change in either one copies both.
    if (apres.EtatOF != avant.EtatOF || apres.QtRealise != avant.QtRealise) {
        of.EtatOF = apres.EtatOF;
        of.QtRealise = apres.QtRealise;
    }
    const auto date = [&of](Instant a, Instant b, void (TUnOfKTR::*ecrit)(Instant)) {
        if (a != b) {
            (of.*ecrit)(b);
        }
    };
    date(avant.DebutOF(), apres.DebutOF(), &TUnOfKTR::setDebutOF);
    date(avant.DebutProduction(), apres.DebutProduction(), &TUnOfKTR::setDebutProduction);
    date(avant.FinProduction(), apres.FinProduction(), &TUnOfKTR::setFinProduction);
    date(avant.FinOF(), apres.FinOF(), &TUnOfKTR::setFinOF);
    if (apres.DatePointage != avant.DatePointage) {
        of.setDatePointage(apres.DatePointage);
    }
}

// The last four values go in through a single arg call, so a percent sign inside a reference or an
// observation is not taken for a placeholder. Key 12, reference A7, multiOF 0, no linked tool and
// observation x give "12=A7=0=|x".
QString OutilOF::entree() const
{
    return QStringLiteral("%1=%2=%3=%4|%5").arg(cle).arg(reference, multiOF, outilLie, observation);
}

QString OutilOF::texte() const
{
    return observation.isEmpty() ? reference : reference + QStringLiteral(" (") + observation + u')';
}

// A rate of 600 at 95 percent gives 570; halves are rounded away from zero.
long long TFormModifOF::CadenceCalculee(double cadence, double pourcent)
{
    return std::llround(cadence * pourcent / 100.0);
}

TFormModifOF::TFormModifOF(TUnOfKTR& of, Contexte contexte, db::Connexion& connexion,
                           saisie::InterfaceGestion& interface, QWidget* parent)
    : QDialog(parent), m_of(of), m_contexte(std::move(contexte)), m_interface(interface)
{
    // The contexte parameter has been moved from by now, so the body must read m_contexte.
    setObjectName(QStringLiteral("FormModifOF"));
    setWindowTitle(QStringLiteral("Modification des données de l'OF"));
    const QString unite = UniteCadence(ArticleEnPieces(QString::fromStdString(of.IDProduit)));
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* numero = new QLabel(QString::fromStdString(of.NumeroOF), this);
    numero->setObjectName(QStringLiteral("LabelNumeroOF"));
    auto* ligne = new QLabel(m_contexte.libelleLigne, this);
    ligne->setObjectName(QStringLiteral("LabelLigne"));
    // The order stores a ratio and the field shows whole percents: 0.85 appears as 85, and valide
    // divides by 100 on the way back.
    m_coefficient = new QLineEdit(QString::number(std::llround(of.CoeffCadence * 100)), this);
    m_coefficient->setObjectName(QStringLiteral("EditCoefficient"));
    m_coefficient->setMaximumWidth(100);
    m_theorique = new QLabel(texteCadence(of.CadenceOF) + u' ' + unite, this);
    m_theorique->setObjectName(QStringLiteral("LabelCadenceTheorique"));
    m_calculee = new QLabel(this);
    m_calculee->setObjectName(QStringLiteral("LabelCadenceCalculee"));
    form->addRow(QStringLiteral("OF :"), numero);
    form->addRow(QStringLiteral("Ligne :"), ligne);
    form->addRow(QStringLiteral("Coefficient (%) :"), m_coefficient);
    form->addRow(QStringLiteral("Cadence théorique :"), m_theorique);
    form->addRow(QStringLiteral("Cadence calculée :"), m_calculee);
    v->addLayout(form);

    m_panneauOutils = new QGroupBox(QStringLiteral("Outils de l'OF"), this);
    auto* o = new QVBoxLayout(m_panneauOutils);
    m_outils = new QListWidget(m_panneauOutils);
    m_outils->setObjectName(QStringLiteral("ListeOutils"));
    o->addWidget(m_outils);
    v->addWidget(m_panneauOutils);
    m_panneauOutils->setVisible(!m_contexte.sousTraitant);

    m_panneauSst = new QGroupBox(QStringLiteral("Sous-traitance"), this);
    auto* s = new QFormLayout(m_panneauSst);
    m_etat = new QComboBox(m_panneauSst);
    m_etat->setObjectName(QStringLiteral("ComboEtat"));
    for (auto e : {EtatSousTraitance::NonDebute, EtatSousTraitance::EnCours, EtatSousTraitance::Termine}) {
        m_etat->addItem(QString::fromUtf8(TexteEtatSousTraitance(e)), static_cast<int>(e));
    }
    // The enum value serves as the index, which holds only while the items are added in the enum's
    // own order.
    m_etat->setCurrentIndex(static_cast<int>(EtatSousTraitanceDe(of.etat())));
    // An order with a negative line code cannot have its state changed here; valide sees the
    // disabled box and then leaves state, quantity and dates alone.
    m_etat->setEnabled(of.CodeLigne >= 0);
    m_quantite = new saisie::TEditEntier(m_panneauSst);
    m_quantite->setObjectName(QStringLiteral("EditQuantiteRealisee"));
    m_quantite->setValeur(std::llround(of.QtRealise));
    s->addRow(QStringLiteral("Etat :"), m_etat);
    s->addRow(QStringLiteral("Quantité réalisée :"), m_quantite);
    v->addWidget(m_panneauSst);
    m_panneauSst->setVisible(m_contexte.sousTraitant);

    QDialogButtonBox* boutons = BoutonsValiderAnnuler(*this, [this] { return valide(); });
    m_detail = boutons->addButton(QStringLiteral("Détail"), QDialogButtonBox::ActionRole);
    m_detail->setObjectName(QStringLiteral("BoutonDetail"));
    // Leaves without calling valide, so nothing typed reaches the order.
    connect(m_detail, &QPushButton::clicked, this, [this] { done(Detail); });
    v->addWidget(boutons);

    // The coefficient in the mandatory fields' colour, as the data windows show them.
    auto* obligatoires = new saisie::TChampsObligatoires(this, interface);
    obligatoires->setTous(true, m_contexte.parametres);
    obligatoires->setChamps({QStringLiteral("EditCoefficient=La cadence doit être positive")});
    obligatoires->colorie();
    // Connected after the fields are filled, hence the two direct calls below, which produce the
    // first display.
    connect(m_coefficient, &QLineEdit::textChanged, this, &TFormModifOF::recalcule);
    connect(m_etat, &QComboBox::currentIndexChanged, this, &TFormModifOF::actualiseSousTraitance);
    recalcule();
    actualiseSousTraitance();
    if (!m_contexte.sousTraitant) {
        // A database error while reading the tools becomes a warning, and the dialog still opens
        // with its coefficient editable.
        try {
            chargeOutils(connexion);
        } catch (const db::ErreurBase& e) {
            m_interface.avertissement(e.message());
        }
    }
    resize(420, m_contexte.sousTraitant ? 280 : 380);
}

TFormModifOF::~TFormModifOF() = default;

void TFormModifOF::chargeOutils(db::Connexion& connexion)
{
    // A fictitious order of the board shows its real order's tools.
    const int cle = m_of.CleOF > 0 ? m_of.CleOF : m_of.CleOFReel;
    db::Transaction t(connexion, db::Transaction::Acces::Lecture);
    db::Requete r(t, QStringLiteral("SELECT C_OF, C_OUTIL, REF_OUTIL, MULTI_OF, C_OUTIL_LIE, OBSERVATION FROM "
                                    "SP_LISTE_OUTILS_OF(:IOF)"));
    r.parametre(QStringLiteral("IOF"), cle);
    r.execute();
    while (r.suivant()) {
        OutilOF outil;
        outil.cle = r.valeur(1).toInt();
        outil.reference = r.valeur(2).toString().trimmed();
        // The replacements for null are the ones valide understands: "0" means not multiple, and
        // an empty linked tool becomes -1.
        outil.multiOF = r.estNul(3) ? QStringLiteral("0") : r.valeur(3).toString();
        outil.outilLie = r.estNul(4) ? QString() : r.valeur(4).toString();
        outil.observation = r.valeur(5).toString().trimmed();
        // This list and the widget are filled in step, so row n of one is entry n of the other.
        // valide finds the tool by row number, and sorting or filtering the widget alone would
        // make it pick the wrong one.
        m_listeOutils << outil;
        auto* item = new QListWidgetItem(outil.texte(), m_outils);
        item->setData(Qt::UserRole, outil.entree());
        if (outil.cle == m_of.CodeOutil) {
            m_outils->setCurrentItem(item);
        }
    }
    r.libere();
    t.valide();
    // A choice to make is shown as one.
    m_outils->setStyleSheet(m_listeOutils.size() >= 2 ? kBleuCiel : QString());
}

// Accepts a comma or a point as decimal sign: "92,5" on a rate of 400 shows 370. Text that is no
// number blanks the result instead of leaving the previous one; the range is checked only in
// valide.
void TFormModifOF::recalcule()
{
    bool ok = false;
    const double pourcent = m_coefficient->text().trimmed().replace(u',', u'.').toDouble(&ok);
    const QString unite = UniteCadence(ArticleEnPieces(QString::fromStdString(m_of.IDProduit)));
    m_calculee->setText(ok ? QString::number(CadenceCalculee(m_of.CadenceOF, pourcent)) + u' ' + unite : QString());
}

// Only locks or unlocks the field; the number in it stays.
void TFormModifOF::actualiseSousTraitance()
{
    m_quantite->setEnabled(static_cast<EtatSousTraitance>(m_etat->currentData().toInt()) !=
                           EtatSousTraitance::NonDebute);
}

// Every check comes before the first write, so a refusal leaves the order as it was.
bool TFormModifOF::valide()
{
    bool ok = false;
    const double pourcent = m_coefficient->text().trimmed().replace(u',', u'.').toDouble(&ok);
    if (!ok || pourcent <= 0 || !std::isfinite(pourcent)) {
        m_interface.bip();
        m_interface.avertissement(QStringLiteral("La cadence doit être positive"));
        m_coefficient->setFocus();
        return false;
    }
    const auto etat = static_cast<EtatSousTraitance>(m_etat->currentData().toInt());
    // Concerns only an order that has not reached production yet and is declared running or ended;
    // one already running can be ended without this test. The callback is optional and is asked
    // last.
    if (m_contexte.sousTraitant && etat != EtatSousTraitance::NonDebute &&
        m_of.etat() < static_cast<int>(TEtatOF::eoEnCours) && m_contexte.autreEnCours && m_contexte.autreEnCours()) {
        m_interface.bip();
        m_interface.avertissement(
            QStringLiteral("Déja un OF en cours chez ce sous-traitant. Vous devez le planifié sur une ligne "
                           "supplémentaire."));
        return false;
    }
    m_of.CoeffCadence = pourcent / 100.0;
    // The current row is -1 when nothing is selected, and the order then keeps the tool it had.
    if (!m_contexte.sousTraitant && m_outils->currentRow() >= 0 && m_outils->currentRow() < m_listeOutils.size()) {
        const OutilOF& outil = m_listeOutils.at(m_outils->currentRow());
        m_of.CodeOutil = outil.cle;
        m_of.RefOutil = outil.reference.toStdString();
        m_of.MultiOF = outil.multiOF != QLatin1String("0");
        m_of.CodeOutilLie = outil.outilLie.isEmpty() ? -1 : outil.outilLie.toInt();
        m_of.OutilChoisi = true;
    }
    if (m_contexte.sousTraitant && m_etat->isEnabled()) {
        const Instant maintenant = m_contexte.maintenant ? m_contexte.maintenant() : 0;
        AppliqueSousTraitance(m_of, etat, static_cast<double>(m_quantite->Valeur()), maintenant);
    }
    return true;
}

}  // namespace velt::planning
