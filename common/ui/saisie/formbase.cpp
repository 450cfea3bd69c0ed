/*
 * Gives data windows their shared behaviour around a few process-wide values: the list of open
 * windows, the host panel and the default font. Showing a window restores its saved layout, lists
 * it and notes the time. Closing is refused while a registered navigator is inserting or editing;
 * otherwise the layout is saved and the window leaves the list. Navigators and grids should be
 * registered before the first show, because the layout is restored just once. A window placed in
 * the host panel leaves its geometry to the panel's layout.
 */
#include "ui/saisie/formbase.h"

#include "core/horloge.h"
#include "saisie/droits.h"
#include "saisie/gestion.h"
#include "settings/parametres.h"
#include "ui/boitesmessages.h"
#include "ui/positions.h"
#include "ui/saisie/grilleplus.h"

#include <QCloseEvent>
#include <QFont>
#include <QSplitter>
#include <QVBoxLayout>

namespace velt::saisie {

namespace {

QList<QPointer<TFormBase>>& ouvertes()
{
    static QList<QPointer<TFormBase>> liste;
    return liste;
}

QPointer<QWidget>& hote()
{
    // A guarded pointer: once the panel is destroyed it reads as null, and new windows open
    // separately again.
    static QPointer<QWidget> panneau;
    return panneau;
}

QString section(const QWidget& w) { return TParametres::nomSection(w.objectName()); }

QFont& policeGlobale()
{
    // Built on the first call rather than at program start, because a QFont should not be created
    // before the application object exists.
    static QFont police;
    return police;
}

bool& policeGlobaleDefinie()
{
    static bool definie = false;
    return definie;
}

}  // namespace

void TFormBase::setPoliceGlobale(const QString& nom, int taille)
{
    // A blank name or a size of 0 or less clears the flag and leaves the stored font alone.
    // Windows already created keep their font, since the constructor is what reads it.
    policeGlobaleDefinie() = !nom.trimmed().isEmpty() && taille > 0;
    if (policeGlobaleDefinie()) {
        policeGlobale() = QFont(nom.trimmed(), taille);
    }
}

void TFormBase::policeGlobaleDepuis(TParametres& parametres)
{
    const QString init = QStringLiteral("Init");
    if (parametres.existe(init, QStringLiteral("PoliceFenetres"))) {
        setPoliceGlobale(parametres.LitChaine(init, QStringLiteral("PoliceFenetres"), {}),
                         parametres.LitEntier(init, QStringLiteral("TaillePoliceFenetres"), 9));
    }
}

TFormBase::TFormBase(TParametres& parametres, const QString& nom, QWidget* parent)
    : QWidget(parent, parent == nullptr ? Qt::Window : Qt::Widget), m_parametres(parametres)
{
    setObjectName(nom);
    if (policeGlobaleDefinie()) {
        setFont(policeGlobale());
    }
}

// The QObject part is still alive here, so the guarded pointers still compare equal to this
// window. A window deleted without being closed would otherwise leave a null entry in the list.
TFormBase::~TFormBase() { ouvertes().removeAll(this); }

void TFormBase::ajouteGestion(TDBGestion2* gestion)
{
    m_gestions.append(gestion);
    gestion->setModifAuto(m_parametres.LitBooleen(QStringLiteral("Init"), QStringLiteral("ModifAuto"), true));
    // Starting an edit renews the window's tick just as activating it does, so a record begun now
    // does not carry an old time.
    connect(gestion, &TDBGestion2::OnChangeEtat, this, [this](TTypeEtat etat) {
        if (etat == TTypeEtat::teModif || etat == TTypeEtat::teAjout) {
            marqueOuverture();
        }
    });
}

void TFormBase::ajouteGrille(TDBGridPlus* grille) { m_grilles.append(grille); }

bool TFormBase::enEdition() const
{
    for (const auto& g : m_gestions) {
        if (g != nullptr && (g->Etat() == TTypeEtat::teModif || g->Etat() == TTypeEtat::teAjout)) {
            return true;
        }
    }
    return false;
}

bool TFormBase::appliqueDroits(TDroitsFenetres& droits)
{
    bool ouvrir = true;
    for (const auto& g : m_gestions) {
        if (g != nullptr) {
            // The call stands to the left of && so that it runs for the remaining navigators even
            // after one has refused; swapping the operands would leave those without their rights
            // applied.
            ouvrir = droits.AppliqueDroits(objectName(), g.data(), {}) && ouvrir;
        }
    }
    if (m_gestions.isEmpty()) {
        ouvrir = aDroit(droits.DroitsFenetre(objectName()), Droit::Ouvrir);
    }
    return ouvrir;
}

void TFormBase::annuleEditions()
{
    for (const auto& g : m_gestions) {
        if (g != nullptr && (g->Etat() == TTypeEtat::teModif || g->Etat() == TTypeEtat::teAjout)) {
            g->Annuler();
        }
    }
}

int TFormBase::DataSetsAExporter(QStringList& requetes) const
{
    requetes.clear();
    const QString sql = DataSetAExporter();
    if (!sql.isEmpty()) {
        requetes << sql;
    }
    return static_cast<int>(requetes.size());
}

QList<TFormBase*> TFormBase::fenetresOuvertes()
{
    QList<TFormBase*> liste;
    for (const auto& f : ouvertes()) {
        if (f != nullptr) {
            liste.append(f.data());
        }
    }
    return liste;
}

void TFormBase::setPanneauHote(QWidget* panneau) { hote() = panneau; }
QWidget* TFormBase::panneauHote() { return hote().data(); }

void TFormBase::FermetureImpossible(TFormBase* fenetre)
{
    MessageAvertissement(
        QStringLiteral("Impossible de fermer la fenêtre pour l'instant. Validez ou annulez d'abord "
                       "les modifications apportées."));
    if (fenetre != nullptr) {
        fenetre->raise();
        fenetre->activateWindow();
    }
}

bool TFormBase::fermeIntegrees(QWidget* sauf)
{
    if (hote() == nullptr) {
        return true;
    }
    // Walks a copy, because close() removes the window from the shared list. The first refusal
    // stops the loop, and windows closed before it stay closed.
    for (TFormBase* f : fenetresOuvertes()) {
        if (f != sauf && f->m_integree && !f->close()) {
            return false;
        }
    }
    return true;
}

void TFormBase::integre(TFormBase* fenetre)
{
    if (hote() == nullptr || fenetre->m_integree) {
        return;
    }
    // Changing the parent hides the widget, so the caller has to show it afterwards, as
    // OuvreFenetre does.
    fenetre->setParent(hote(), Qt::Widget);
    fenetre->m_integree = true;
    fenetre->m_verrouiller = true;
    // The panel's layout makes the window follow the panel's size.
    if (hote()->layout() == nullptr) {
        auto* disposition = new QVBoxLayout(hote());
        disposition->setContentsMargins(0, 0, 0, 0);
    }
    hote()->layout()->addWidget(fenetre);
}

void TFormBase::restaure()
{
    if (m_restauree) {
        return;
    }
    // Set before the work so that later shows do not undo what the user has rearranged since; it
    // also allows sauve to write.
    m_restauree = true;
    if (!m_integree) {
        RestaurePositionFenetre(m_parametres, *this, true);
    }
    for (QSplitter* s : findChildren<QSplitter*>()) {
        const QString valeur = m_parametres.LitChaine(section(*this), QStringLiteral("Splitter") + s->objectName(), {});
        if (!valeur.isEmpty()) {
            // The splitter's state is binary and is kept as Base64 text under its object name, so
            // two splitters of one window need different names.
            s->restoreState(QByteArray::fromBase64(valeur.toLatin1()));
        }
    }
    for (const auto& g : m_grilles) {
        if (g != nullptr) {
            g->RestaureDisposition(m_parametres, section(*this));
        }
    }
}

void TFormBase::sauve()
{
    // A window that was never shown still has its default layout; saving it would overwrite the
    // user's stored one.
    if (!m_restauree) {
        return;
    }
    if (!m_integree) {
        SauvePositionFenetre(m_parametres, *this, true);  // the normal geometry, even maximised
    }
    for (QSplitter* s : findChildren<QSplitter*>()) {
        m_parametres.EcritChaine(section(*this), QStringLiteral("Splitter") + s->objectName(),
                                 QString::fromLatin1(s->saveState().toBase64()));
    }
    for (const auto& g : m_grilles) {
        if (g != nullptr) {
            g->SauveDisposition(m_parametres, section(*this));
        }
    }
    m_parametres.synchronise();
}

void TFormBase::marqueOuverture() { m_tickOuverture = (m_horloge != nullptr ? *m_horloge : HorlogeSysteme()).tick(); }

void TFormBase::showEvent(QShowEvent* event)
{
    restaure();
    // A window hidden and shown again is still listed, so it is neither added twice nor announced
    // twice.
    if (!ouvertes().contains(this)) {
        ouvertes().append(this);
        Q_EMIT fenetresChangees(+1, static_cast<int>(fenetresOuvertes().size()));
    }
    if (m_verrouiller) {
        m_geometrieVerrouillee = geometry();
    }
    marqueOuverture();
    QWidget::showEvent(event);
}

void TFormBase::closeEvent(QCloseEvent* event)
{
    if (enEdition()) {
        event->ignore();
        FermetureImpossible(this);
        return;
    }
    sauve();
    ouvertes().removeAll(this);
    // Sent after the removal, so the count no longer includes this window.
    Q_EMIT fenetresChangees(-1, static_cast<int>(fenetresOuvertes().size()));
    QWidget::closeEvent(event);
}

void TFormBase::hideEvent(QHideEvent* event)
{
    sauve();
    QWidget::hideEvent(event);
}

void TFormBase::changeEvent(QEvent* event)
{
    // This event comes when activation is lost as well as gained; the second test keeps the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        marqueOuverture();
        Q_EMIT activee();
    }
    QWidget::changeEvent(event);
}

void TFormBase::moveEvent(QMoveEvent* event)
{
    if (m_verrouiller && !m_integree && m_geometrieVerrouillee.isValid() && pos() != m_geometrieVerrouillee.topLeft()) {
        move(m_geometrieVerrouillee.topLeft());
        return;
    }
    QWidget::moveEvent(event);
}

void TFormBase::resizeEvent(QResizeEvent* event)
{
    // The resize sends another event whose size now matches, so that one goes through to QWidget
    // and the correction does not loop. Embedded windows are left out because the panel's layout
    // must be able to size them.
    if (m_verrouiller && !m_integree && m_geometrieVerrouillee.isValid() && size() != m_geometrieVerrouillee.size()) {
        resize(m_geometrieVerrouillee.size());
        return;
    }
    QWidget::resizeEvent(event);
}

}  // namespace velt::saisie
