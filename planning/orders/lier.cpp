/*
 * Asks for the number of the order to make before another one and hands it to the callback
 * received at construction. The window is not modal, so setNumero can fill the number in from
 * outside and bring the window forward while it stays open. Valider runs valide, which passes the
 * trimmed text to the callback and lets the interface report whatever refusal comes back.
 */
#include "orders/lier.h"

#include "saisie/gestion.h"
#include "ui/boitesmessages.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velt::planning {

TFormLier::TFormLier(const QString& numeroOF, const QString& numeroPere, std::function<QString(const QString&)> lie,
                     saisie::InterfaceGestion& interface, QWidget* parent)
    : QDialog(parent), m_lie(std::move(lie)), m_interface(interface)
{
    setObjectName(QStringLiteral("FormLier"));
    setWindowTitle(QStringLiteral("OF lié"));
    setModal(false);
    // The dialog deletes itself once closed, so a plain pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    // The carriage return of the original text is no line of its own here.
    m_texte = new QLabel(QStringLiteral("Indiquez l'OF qui doit être fabriqué AVANT l'OF %1\r\nRemarque : un clic "
                                        "droit sur un OF en attente/planifié sélectionnera cet OF")
                             .arg(numeroOF)
                             .remove(u'\r'),
                         this);
    m_texte->setObjectName(QStringLiteral("LabelTexte"));
    v->addWidget(m_texte);
    auto* champs = new QFormLayout;
    m_numero = new QLineEdit(numeroPere, this);
    m_numero->setObjectName(QStringLiteral("EditNumeroOF"));
    m_numero->setMaxLength(10);
    champs->addRow(QStringLiteral("N° OF :"), m_numero);
    v->addLayout(champs);
    v->addWidget(BoutonsValiderAnnuler(*this, [this] { return valide(); }));
}

void TFormLier::setNumero(const QString& numero)
{
    m_numero->setText(numero);
    raise();
    activateWindow();
}

bool TFormLier::valide()
{
    // Without a callback there is no refusal, and the empty text counts as success, as an empty
    // answer does.
    const QString refus = m_lie ? m_lie(m_numero->text().trimmed()) : QString();
    return refus.isEmpty() || m_interface.refuse(refus);
}

}  // namespace velt::planning
