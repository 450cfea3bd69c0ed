/*
 * Splits a quantity over one to three orders and checks a split typed by the user. The split and
 * the checks are free functions without widgets; the dialog feeds them its fields and writes their
 * results back. The total is fixed when the dialog is built from the quantities received, so
 * editing the fields never moves it, and a split is accepted only when it adds up to that total
 * again. The position in the list of choices plus one is the number of orders throughout.
 */
#include "orders/scinder.h"

#include "saisie/gestion.h"
#include "ui/boitesmessages.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velt::planning {

QuantitesScission Repartit(int total, int nombre)
{
    // Zero or a negative count is treated like one order: the whole total stays on the first.
    if (nombre <= 1) {
        return {total, 0, 0};
    }
    // Integer division rounds down and the second part takes the difference, so nothing is lost: 7
    // gives 3 and 4.
    if (nombre == 2) {
        return {total / 2, total - total / 2, 0};
    }
    // The last part is what two rounded-down thirds leave, up to two more than the others: 11
    // gives 3, 3 and 5. A total below 3 gives zeros, which RefusScission then refuses.
    return {total / 3, total / 3, total - 2 * (total / 3)};
}

QString RefusScission(int nombre, QuantitesScission& quantites, int total, PartiesRetirables retirables)
{
    // Clearing comes before the checks, so that a quantity left in a field no longer used does not
    // count in the sum. The array is the caller's and stays changed even when the split is
    // refused.
    if (nombre <= 1) {
        quantites[1] = 0;
    }
    if (nombre <= 2) {
        quantites[2] = 0;
    }
    for (int i = 0; i < nombre; ++i) {
        if (quantites[static_cast<std::size_t>(i)] < 1) {
            return QStringLiteral("Toutes les quantités doivent être positive");
        }
    }
    // Going back to one order takes off both parts, so both must be removable; with two orders
    // only the third goes.
    if (nombre <= 1 && !(retirables.a1 && retirables.a2)) {
        return QStringLiteral("Impossible de supprimer le 2eme OF : OF en cours ou terminé");
    }
    if (nombre == 2 && !retirables.a2) {
        return QStringLiteral("Impossible de supprimer le 3eme OF : OF en cours ou terminé");
    }
    // Summed wide: three quantities typed near the largest integer do not wrap.
    const long long somme = static_cast<long long>(quantites[0]) + quantites[1] + quantites[2];
    if (somme != total) {
        return QStringLiteral("La quantité spécifiée pour les OFs doit correspondre à la quantité totale");
    }
    return {};
}

// The interface is kept by reference and must outlive the dialog.
TFormScinder::TFormScinder(const QString& numero, const QuantitesScission& quantites, PartiesRetirables retirables,
                           bool enPieces, saisie::InterfaceGestion& interface, QWidget* parent)
    : QDialog(parent), m_interface(interface), m_retirables(retirables)
{
    setObjectName(QStringLiteral("FormScinder"));
    setWindowTitle(QStringLiteral("Scinder un OF"));
    m_somme = quantites[0] + quantites[1] + quantites[2];
    auto* v = new QVBoxLayout(this);
    auto* haut = new QFormLayout;
    auto* numeroOF = new QLabel(numero, this);
    numeroOF->setObjectName(QStringLiteral("LabelNumeroOF"));
    haut->addRow(QStringLiteral("OF à scinder :"), numeroOF);
    m_total = new QLabel(QString::number(m_somme), this);
    m_total->setObjectName(QStringLiteral("LabelQuantiteTotale"));
    haut->addRow(QStringLiteral("Quantité totale :"), m_total);
    m_nombre = new QComboBox(this);
    m_nombre->setObjectName(QStringLiteral("ComboNombre"));
    m_nombre->addItems({QStringLiteral("Ne pas scinder l'OF"), QStringLiteral("Scinder l'OF en 2"),
                        QStringLiteral("Scinder l'OF en 3")});
    haut->addRow(QStringLiteral("Nombre de sous-OFs"), m_nombre);
    v->addLayout(haut);

    auto* grille = new QFormLayout;
    const char* const rangs[] = {"premier", "deuxième", "troisième"};
    for (std::size_t i = 0; i < 3; ++i) {
        m_libelles[i] = new QLabel(
            QStringLiteral("Nombre de %1 sur le %2 OF :")
                .arg(enPieces ? QStringLiteral("pièces") : QStringLiteral("KG"), QString::fromUtf8(rangs[i])),
            this);
        m_quantites[i] = new QLineEdit(QString::number(quantites[i]), this);
        m_quantites[i]->setObjectName(QStringLiteral("EditQuantite%1").arg(i + 1));
        // The upper bound fits an int, but three such values together do not, hence the wide sum
        // in RefusScission.
        m_quantites[i]->setValidator(new QIntValidator(0, 999999999, m_quantites[i]));
        m_quantites[i]->setAlignment(Qt::AlignRight);
        grille->addRow(m_libelles[i], m_quantites[i]);
    }
    v->addLayout(grille);
    m_repartir = new QPushButton(QStringLiteral("Répartir"), this);
    m_repartir->setObjectName(QStringLiteral("BoutonRepartir"));
    auto* ligne = new QHBoxLayout;
    ligne->addStretch();
    ligne->addWidget(m_repartir);
    v->addLayout(ligne);
    v->addWidget(BoutonsValiderAnnuler(*this, [this] { return valide(); }));

    // The choice starts from the parts already there: 50, 50, 0 opens on two orders. It is set
    // before the signal is connected, so nombreChange is called by hand just after.
    m_nombre->setCurrentIndex(quantites[2] > 0 ? 2 : quantites[1] <= 0 ? 0 : 1);
    nombreChange();
    connect(m_nombre, &QComboBox::currentIndexChanged, this, [this] { nombreChange(); });
    connect(m_repartir, &QPushButton::clicked, this, [this] {
        // Starts from the fixed total, not from what the fields hold, and puts 0 in the fields not
        // used.
        const QuantitesScission q = Repartit(m_somme, m_nombre->currentIndex() + 1);
        for (std::size_t i = 0; i < 3; ++i) {
            m_quantites[i]->setText(QString::number(q[i]));
        }
    });
}

// Only greys the fields out: their text stays until valide clears it, so going from 3 orders to 2
// and back loses nothing. The first field is never touched.
void TFormScinder::nombreChange()
{
    const int n = m_nombre->currentIndex() + 1;
    for (int i = 1; i < 3; ++i) {
        m_quantites[static_cast<std::size_t>(i)]->setEnabled(i < n);
        m_libelles[static_cast<std::size_t>(i)]->setEnabled(i < n);
    }
}

QuantitesScission TFormScinder::quantites() const
{
    QuantitesScission q{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Empty or unreadable text counts as 0.
        q[i] = m_quantites[i]->text().trimmed().toInt();
    }
    return q;
}

bool TFormScinder::valide()
{
    QuantitesScission q = quantites();
    const QString refus = RefusScission(m_nombre->currentIndex() + 1, q, m_somme, m_retirables);
    // Written back even on a refusal, so the fields show the cleared parts and a later call of
    // quantites reads what was checked.
    for (std::size_t i = 0; i < 3; ++i) {
        m_quantites[i]->setText(QString::number(q[i]));
    }
    return refus.isEmpty() || m_interface.refuse(refus);
}

}  // namespace velt::planning
