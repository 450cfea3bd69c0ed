/*
 * Drives a dataset from the buttons of a bar and keeps the bar's state in step with it. A public
 * action runs its private counterpart under protege, which reports exceptions; that counterpart
 * checks state and rights, asks the window through signals that can refuse, then calls the
 * dataset, with writes going through avecReprise. The dataset's signals and the end of an action
 * both lead to SetEtat, which works out the enabled buttons and announces changes. The helpers on
 * SQL text widen the WHERE condition to bring a filtered-out record into view.
 */
#include "saisie/gestion.h"

#include "db/dataset.h"
#include "db/erreur.h"
#include "saisie/regles.h"

namespace velt::saisie {

QString MessageSansDroitAjout()
{
    return QStringLiteral("Vous n'avez pas la permission de créer des enregistrements.");
}
QString MessageSansDroitModif()
{
    return QStringLiteral("Vous n'avez pas la permission de modifier des enregistrements.");
}
QString MessageModifParBouton()
{
    return QStringLiteral(
        "Pour modifier les données, cliquez sur le bouton Modifier.\r\nPour ajouter des données, "
        "cliquez sur le bouton Ajouter.");
}
namespace {

// The condition of a statement's WHERE, up to its ORDER BY or its end.
qsizetype debutCondition(const QString& sql)
{
    // The position returned is just after the keyword and its space, hence the 6. In "SELECT A
    // FROM T WHERE A=1 ORDER BY A" the keyword is at 16 and the condition starts at 22.
    const qsizetype p = sql.indexOf(QLatin1String("WHERE "), 0, Qt::CaseInsensitive);
    return p < 0 ? -1 : p + 6;
}

qsizetype finCondition(const QString& sql, qsizetype debut)
{
    // The search starts at the condition, so the result is never before debut.
    const qsizetype p = sql.indexOf(QLatin1String("ORDER BY"), debut, Qt::CaseInsensitive);
    return p < 0 ? sql.size() : p;
}

}  // namespace

QString conditionWhere(const QString& sql)
{
    const qsizetype debut = debutCondition(sql);
    // A statement without WHERE gives an empty string, which faitLocateCle takes as having no
    // filter to widen.
    return debut < 0 ? QString() : sql.mid(debut, finCondition(sql, debut) - debut).trimmed();
}

QString remplaceConditionWhere(const QString& sql, const QString& condition)
{
    const qsizetype debut = debutCondition(sql);
    if (debut < 0) {
        return sql;
    }
    const qsizetype fin = finCondition(sql, debut);
    // The replaced part ran up to ORDER BY, space included, so a space is put back before the
    // sort.
    return sql.left(debut) + condition + (fin < sql.size() ? QStringLiteral(" ") + sql.mid(fin) : QString());
}

QString TDBGestion2::retireConditionCle(const QString& sql) const
{
    const QString condition = conditionWhere(sql);
    // The statement may have been replaced since the key was added. If it no longer has the added
    // prefix and the closing bracket, it is returned as it is.
    if (m_conditionCle.isEmpty() || !condition.startsWith(m_conditionCle) || !condition.endsWith(u')')) {
        return sql;
    }
    // Takes off the prefix and the last bracket: with the prefix "(((ID=7))) OR (", the condition
    // "(((ID=7))) OR (A=1)" becomes "A=1" again.
    return remplaceConditionWhere(sql,
                                  condition.mid(m_conditionCle.size(), condition.size() - m_conditionCle.size() - 1));
}

QString MessageConfirmationSuppression() { return QStringLiteral("Voulez-vous supprimer cet enregistrement ?"); }

TDBGestion2::TDBGestion2(InterfaceGestion& interface, QObject* parent) : QObject(parent), m_interface(interface) {}

TDBGestion2::~TDBGestion2() = default;

// Asks the window for its agreement. A handler refuses by setting the reference to false before
// the emit returns; with no handler connected the action is accepted.
bool TDBGestion2::accepte(void (TDBGestion2::*signal)(bool&))
{
    bool ok = true;
    Q_EMIT(this->*signal)(ok);
    return ok;
}

void TDBGestion2::setDataSet(db::DataSet* dataset)
{
    // Without this, the former dataset would go on driving the bar, and setting the same dataset
    // twice would run the handlers twice.
    if (m_dataset != nullptr) {
        disconnect(m_dataset, nullptr, this, nullptr);
    }
    m_dataset = dataset;
    if (dataset != nullptr) {
        connect(dataset, &db::DataSet::etatChange, this, &TDBGestion2::suitDataset);
        connect(dataset, &db::DataSet::reinitialise, this, &TDBGestion2::suitDataset);
        connect(dataset, &db::DataSet::ligneRetiree, this, &TDBGestion2::suitDataset);
        connect(dataset, &db::DataSet::ligneInseree, this, &TDBGestion2::suitDataset);
        connect(dataset, &db::DataSet::lignesAjoutees, this, &TDBGestion2::suitDataset);
        // The state is brought up to date before the change of record is announced, so that
        // handlers find the buttons already matching the new position.
        connect(dataset, &db::DataSet::apresDeplacement, this, [this] {
            suitDataset();
            Q_EMIT OnChangeElement();
        });
    }
    suitDataset();
}

// Reads the state off the dataset alone. A missing or closed dataset is teGrise; outside insertion
// and modification, the number of records decides between teVide and teDeplacement.
TTypeEtat TDBGestion2::etatDuDataset() const
{
    if (m_dataset == nullptr || !m_dataset->Active()) {
        return TTypeEtat::teGrise;
    }
    switch (m_dataset->State()) {
        case db::DataSet::Etat::Insertion:
            return TTypeEtat::teAjout;
        case db::DataSet::Etat::Modification:
            return TTypeEtat::teModif;
        default:
            return m_dataset->IsEmpty() ? TTypeEtat::teVide : TTypeEtat::teDeplacement;
    }
}

void TDBGestion2::suitDataset()
{
    // During a post the dataset's signals are ignored, so the bar does not flicker through passing
    // states; faitValider recalculates once it is over. With m_pasGestion the bar does not follow
    // the dataset at all.
    if (!m_pasGestion && !m_enAction) {
        SetEtat(etatDuDataset());
    }
}

// An action needs both the window's setting and the user's right. Keeping the two apart lets
// rights be withdrawn and given back without losing what the window chose.
TActionsPossibles TDBGestion2::effectives() const
{
    TActionsPossibles a = m_actions;
    a.setFlag(TActionPossible::apAjout, a.testFlag(TActionPossible::apAjout) && m_droitAjout);
    a.setFlag(TActionPossible::apModification, a.testFlag(TActionPossible::apModification) && m_droitModif);
    a.setFlag(TActionPossible::apSuppression, a.testFlag(TActionPossible::apSuppression) && m_droitSuppr);
    return a;
}

// The requested state is a proposal: a closed dataset forces teGrise, and an empty one forces
// teVide unless a record is being edited or added, since a first record is typed into an empty
// list.
void TDBGestion2::SetEtat(TTypeEtat etat)
{
    const bool actifDs = m_dataset != nullptr && m_dataset->Active();
    if (!actifDs) {
        etat = TTypeEtat::teGrise;
    } else if (m_dataset->IsEmpty() && etat != TTypeEtat::teModif && etat != TTypeEtat::teAjout) {
        etat = TTypeEtat::teVide;
    }
    const TActionsPossibles a = effectives();
    ContexteBoutons c;
    // The keys are narrowed in a copy, so m_touches still holds what the window asked to show.
    // Duplicating creates a record and therefore follows the right to add.
    c.touches = m_touches;
    c.touches.setFlag(TToucheVisible::tvAjout,
                      m_touches.testFlag(TToucheVisible::tvAjout) && a.testFlag(TActionPossible::apAjout));
    c.touches.setFlag(TToucheVisible::tvDuplication,
                      m_touches.testFlag(TToucheVisible::tvDuplication) && a.testFlag(TActionPossible::apAjout));
    c.touches.setFlag(TToucheVisible::tvModification, m_touches.testFlag(TToucheVisible::tvModification) &&
                                                          a.testFlag(TActionPossible::apModification));
    c.touches.setFlag(TToucheVisible::tvSuppression,
                      m_touches.testFlag(TToucheVisible::tvSuppression) && a.testFlag(TActionPossible::apSuppression));
    c.lectureSeule = m_lectureSeule;
    c.tousGriserSiModif = m_tousGriser;
    // With no record, debut and fin keep their default of true, which turns off the arrows.
    if (actifDs && !m_dataset->IsEmpty()) {
        c.debut = m_dataset->RecNo() <= 0;
        // Positions count from zero. With 50 records read and more to come, RecNo 49 is the last
        // one known, but toutLu is false and the forward arrows stay enabled.
        c.fin = m_dataset->toutLu() && m_dataset->RecNo() >= m_dataset->RecordCount() - 1;
    }
    const Boutons actifs = BoutonsActifs(etat, c);
    // The former state moves on a real change only; rafraichitGardant relies on it to know that an
    // edit has just ended.
    if (etat != m_etat) {
        m_dernierEtat = m_etat;
    }
    // The signal also goes out when the state is the same but the buttons differ, as on reaching
    // the last record. Both fields are set before it is emitted, so handlers see the new values.
    const bool change = etat != m_etat || actifs != m_actifs;
    m_etat = etat;
    m_actifs = actifs;
    if (change) {
        Q_EMIT OnChangeEtat(etat);
    }
}

// Unlike suitDataset, this does not look at m_enAction: it is called by the setters and at points
// where an action wants the state worked out at once.
void TDBGestion2::recalcule()
{
    if (!m_pasGestion) {
        SetEtat(etatDuDataset());
    }
}

void TDBGestion2::setLectureSeule(bool v)
{
    if (v != m_lectureSeule) {
        m_lectureSeule = v;
        // Handlers run before the buttons are recalculated, and a call that changes nothing emits
        // nothing.
        Q_EMIT SurLectureSeule(v);
        recalcule();
    }
}

void TDBGestion2::setAjoutPossible(bool v)
{
    // The action and its key move together, so allowing additions also shows the button, whatever
    // setTouchesVisibles had chosen for it.
    m_actions.setFlag(TActionPossible::apAjout, v);
    m_touches.setFlag(TToucheVisible::tvAjout, v);
    recalcule();
}

void TDBGestion2::setModifPossible(bool v)
{
    m_actions.setFlag(TActionPossible::apModification, v);
    m_touches.setFlag(TToucheVisible::tvModification, v);
    recalcule();
}

void TDBGestion2::setSupprPossible(bool v)
{
    m_actions.setFlag(TActionPossible::apSuppression, v);
    m_touches.setFlag(TToucheVisible::tvSuppression, v);
    recalcule();
}

void TDBGestion2::setDuplicationPossible(bool v)
{
    // Duplication has no action flag of its own: its key is set here, and the permission comes
    // from apAjout.
    m_touches.setFlag(TToucheVisible::tvDuplication, v);
    recalcule();
}

void TDBGestion2::setTouchesVisibles(TTouchesVisibles t)
{
    m_touches = t;
    recalcule();
}

void TDBGestion2::setDroits(bool ajout, bool modification, bool suppression)
{
    m_droitAjout = ajout;
    m_droitModif = modification;
    m_droitSuppr = suppression;
    recalcule();
}

void TDBGestion2::setTousGriserSiModif(bool v)
{
    m_tousGriser = v;
    recalcule();
}

void TDBGestion2::setPasGestion(bool v)
{
    // Once this is true recalcule does nothing, so the bar keeps its last state and buttons. Going
    // back to false realigns it with the dataset immediately.
    m_pasGestion = v;
    recalcule();
}

QString TDBGestion2::titreChamp(const QString& nom) const
{
    if (m_dataset == nullptr) {
        return nom;
    }
    for (int i = 0; i < m_dataset->FieldCount(); ++i) {
        const db::ChampDataset& c = m_dataset->Field(i);
        // A database message may name the column while the window knows the field, so either one
        // matches, without regard to case. An unknown name is returned unchanged.
        if (c.nom.compare(nom, Qt::CaseInsensitive) == 0 || c.colonne.compare(nom, Qt::CaseInsensitive) == 0) {
            return m_dataset->titre(i);
        }
    }
    return nom;
}

// Runs a write until it succeeds or is given up; true means that it ended without an exception.
// ApresErreur is emitted after the user's answer, and so before a new attempt.
bool TDBGestion2::avecReprise(TErreur type, const std::function<void()>& ecriture)
{
    for (int repetitions = 0;;) {
        try {
            ecriture();
            return true;
        } catch (const db::ErreurBase& e) {
            m_derniereErreur = type;
            // A duplicate key on a post is retried silently, at most twice, which makes three
            // attempts before the user hears of it. SurRepeterPost comes before each retry so that
            // a handler can change the key; otherwise the same values are sent again.
            if (m_repeterPost && type == TErreur::tePost && repetitions < 2 &&
                (e.contient(db::codes::kViolationCleUnique) || e.contient(db::codes::kViolationIndexUnique))) {
                ++repetitions;
                Q_EMIT SurRepeterPost();
                continue;
            }
            m_interface.bip();
            const auto titre = [this](const QString& nom) { return titreChamp(nom); };
            // A window that installs SurMessageErreur takes over the whole decision, including for
            // errors where a retry would be pointless.
            if (!SurMessageErreur && !RepriseUtile(e)) {
                // Retrying the same write cannot succeed: only the reason is told.
                m_interface.avertissement(LigneTypeErreur(type) + QStringLiteral("\r\n") + TexteErreurBase(e, titre));
                Q_EMIT ApresErreur(type);
                return false;
            }
            const bool reessayer = SurMessageErreur ? SurMessageErreur(e, type)
                                                    : m_interface.question(MessageErreurGestion(type, e, titre));
            Q_EMIT ApresErreur(type);
            if (!reessayer) {
                return false;
            }
        } catch (const std::exception& e) {
            // The dataset's own checks (a required field, a value out of bounds).
            m_derniereErreur = type;
            // These errors are told without offering a retry, because the same values would fail
            // the same check.
            m_interface.bip();
            m_interface.avertissement(QString::fromUtf8(e.what()));
            Q_EMIT ApresErreur(type);
            return false;
        }
    }
}

// Last barrier around an action: an exception that avecReprise did not handle is reported and
// turned into false. Nested actions go through their own protege, so a failed Valider inside a
// move is reported once.
bool TDBGestion2::protege(TErreur type, const std::function<bool()>& action)
{
    try {
        return action();
    } catch (const db::ErreurBase& e) {
        // A fetch, a key from a generator, a window's check: whatever the
        // database refused on the way is told, and the record stays as it was.
        signale(type, TexteErreurBase(e, [this](const QString& nom) { return titreChamp(nom); }));
    } catch (const std::exception& e) {
        signale(type, QString::fromUtf8(e.what()));
    }
    // The exception may have jumped over the reset in faitValider. Left at true, the flag would
    // make the bar ignore the dataset's signals from then on.
    m_enAction = false;
    recalcule();
    return false;
}

void TDBGestion2::signale(TErreur type, const QString& texte)
{
    m_derniereErreur = type;
    m_interface.bip();
    m_interface.avertissement(LigneTypeErreur(type) + QStringLiteral("\r\n") + texte);
    Q_EMIT ApresErreur(type);
}

bool TDBGestion2::Premier()
{
    // Errors in a move are classed as tePost because leaving a record being edited posts it first.
    return protege(TErreur::tePost, [&] { return faitPremier(); });
}

bool TDBGestion2::Precedent()
{
    return protege(TErreur::tePost, [&] { return faitPrecedent(); });
}

bool TDBGestion2::Suivant()
{
    return protege(TErreur::tePost, [&] { return faitSuivant(); });
}

bool TDBGestion2::Dernier()
{
    return protege(TErreur::tePost, [&] { return faitDernier(); });
}

bool TDBGestion2::Ajouter()
{
    return protege(TErreur::teEdit, [&] { return faitAjouter(); });
}

bool TDBGestion2::Dupliquer()
{
    return protege(TErreur::teEdit, [&] { return faitDupliquer(); });
}

bool TDBGestion2::Modifier(bool parBouton)
{
    return protege(TErreur::teEdit, [&] { return faitModifier(parBouton); });
}

bool TDBGestion2::Supprimer()
{
    return protege(TErreur::teDelete, [&] { return faitSupprimer(); });
}

bool TDBGestion2::Valider()
{
    return protege(TErreur::tePost, [&] { return faitValider(); });
}

bool TDBGestion2::Annuler()
{
    return protege(TErreur::teAutreCas, [&] { return faitAnnuler(); });
}

bool TDBGestion2::Rafraichir()
{
    return protege(TErreur::teAutreCas, [&] { return faitRafraichir(); });
}

bool TDBGestion2::LocateCle(const QString& champ, const QVariant& valeur)
{
    return protege(TErreur::teAutreCas, [&] { return faitLocateCle(champ, valeur); });
}

bool TDBGestion2::vaA(int ligne)
{
    return protege(TErreur::tePost, [&] { return faitVaA(ligne); });
}

bool TDBGestion2::saisit(int champ, const QVariant& valeur)
{
    return protege(TErreur::teEdit, [&] { return faitSaisit(champ, valeur); });
}

bool TDBGestion2::saisitTexte(int champ, const QString& texte)
{
    return protege(TErreur::teEdit, [&] { return faitSaisitTexte(champ, texte); });
}

bool TDBGestion2::execute(Bouton b)
{
    switch (b) {
        case Bouton::Premier:
            return Premier();
        case Bouton::Precedent:
            return Precedent();
        case Bouton::Suivant:
            return Suivant();
        case Bouton::Dernier:
            return Dernier();
        case Bouton::Ajouter:
            return Ajouter();
        case Bouton::Supprimer:
            return Supprimer();
        case Bouton::Modifier:
            // The button passes true, while typing in a field goes through Modifier(false), which
            // depends on m_modifAuto.
            return Modifier(true);
        case Bouton::Dupliquer:
            return Dupliquer();
        case Bouton::Valider:
            return Valider();
        case Bouton::Annuler:
            return Annuler();
        case Bouton::Rafraichir:
            return Rafraichir();
        case Bouton::Rechercher:
            return Rechercher();
    }
    return false;
}

bool TDBGestion2::faitVaA(int ligne)
{
    if (m_dataset == nullptr || !m_dataset->Active()) {
        return false;
    }
    // Going to the current row succeeds without posting, so a click on the record being edited
    // does not end the edit.
    if (m_dataset->RecNo() == ligne) {
        return true;
    }
    if ((m_etat == TTypeEtat::teModif || m_etat == TTypeEtat::teAjout) && !Valider()) {
        return false;
    }
    m_dataset->setRecNo(ligne);
    // The row asked for may not be reachable, so success is judged by where the dataset ended up.
    return m_dataset->RecNo() == ligne;
}

bool TDBGestion2::faitPremier()
{
    if (!actif(Bouton::Premier)) {
        return false;
    }
    m_derniereAction = TDerniereAction::daBouton;
    // Outside teDeplacement a record is being edited, which happens when arrows are allowed during
    // an edit. If it cannot be posted the move is abandoned and the user stays on it.
    if (m_etat != TTypeEtat::teDeplacement && !Valider()) {
        return false;
    }
    m_dataset->First();
    Q_EMIT OnClickPremier();
    return true;
}

bool TDBGestion2::faitPrecedent()
{
    if (!actif(Bouton::Precedent)) {
        return false;
    }
    m_derniereAction = TDerniereAction::daBouton;
    if (m_etat != TTypeEtat::teDeplacement && !Valider()) {
        return false;
    }
    m_dataset->Prior();
    Q_EMIT OnClickPrecedent();
    return true;
}

bool TDBGestion2::faitSuivant()
{
    if (!actif(Bouton::Suivant)) {
        return false;
    }
    m_derniereAction = TDerniereAction::daBouton;
    if (m_etat != TTypeEtat::teDeplacement && !Valider()) {
        return false;
    }
    m_dataset->Next();
    // Moving forward may reach the end of the reading, which changes toutLu and with it the
    // forward arrows.
    recalcule();
    Q_EMIT OnClickSuivant();
    return true;
}

bool TDBGestion2::faitDernier()
{
    if (!actif(Bouton::Dernier)) {
        return false;
    }
    m_derniereAction = TDerniereAction::daBouton;
    if (m_etat != TTypeEtat::teDeplacement && !Valider()) {
        return false;
    }
    // Reaching the last record can mean reading all the remaining ones, so the wait is shown
    // around it.
    m_interface.attente(true);
    m_dataset->Last();
    m_interface.attente(false);
    recalcule();
    Q_EMIT OnClickDernier();
    return true;
}

// Common path of adding and duplicating. The window is asked before the right is checked, so a
// refusal from AvantClickAjout brings no message about permissions.
bool TDBGestion2::insere(bool duplication)
{
    if (m_dataset == nullptr || !m_dataset->Active() || m_etat == TTypeEtat::teModif || m_etat == TTypeEtat::teAjout) {
        return false;
    }
    if (!accepte(&TDBGestion2::AvantClickAjout)) {
        return false;
    }
    if (!effectives().testFlag(TActionPossible::apAjout)) {
        m_interface.bip();
        m_interface.avertissement(MessageSansDroitAjout());
        return false;
    }
    // An empty list has no record to copy, but it can still receive a new one.
    if (m_lectureSeule || (duplication && m_dataset->IsEmpty())) {
        return false;
    }
    if (!accepte(&TDBGestion2::AvantAjout) || !accepte(&TDBGestion2::AvantModifOuAjout)) {
        return false;
    }
    m_duplication = duplication;
    if (duplication) {
        // The values are taken before Insert, because afterwards the current record is the new
        // one. MemoChampsDuplication is emitted while the source is still current.
        m_memoDuplication.clear();
        for (int i = 0; i < m_dataset->FieldCount(); ++i) {
            m_memoDuplication.append(m_dataset->valeur(i));
        }
        Q_EMIT MemoChampsDuplication();
    }
    const bool ok = avecReprise(TErreur::teEdit, [this] { m_dataset->Insert(); });
    if (ok && m_dataset->State() == db::DataSet::Etat::Insertion && duplication) {
        // The copy keeps everything but the key, which the new record gets at
        // validation.
        for (int i = 1; i < m_dataset->FieldCount() && i < m_memoDuplication.size(); ++i) {
            // The copy starts at field 1, leaving the key at index 0 alone. Calculated fields are
            // skipped, since their values are derived and not entered.
            if (!m_dataset->Field(i).calcule) {
                m_dataset->setValeur(i, m_memoDuplication.at(i));
            }
        }
        Q_EMIT RestaureChampsDuplication();
    }
    m_duplication = false;
    recalcule();
    // The absence of an exception is not enough: the bar must really be in teAjout before the
    // click is announced.
    if (!ok || m_etat != TTypeEtat::teAjout) {
        return false;
    }
    if (duplication) {
        Q_EMIT OnClickDupliquer();
    } else {
        Q_EMIT OnClickAjouter();
    }
    return true;
}

bool TDBGestion2::faitAjouter()
{
    m_derniereAction = TDerniereAction::daBouton;
    return insere(false);
}

bool TDBGestion2::faitDupliquer()
{
    m_derniereAction = TDerniereAction::daBouton;
    // A hidden key refuses silently; a missing right is left to insere, which tells the user.
    if (!m_touches.testFlag(TToucheVisible::tvDuplication)) {
        return false;
    }
    return insere(true);
}

bool TDBGestion2::faitModifier(bool parBouton)
{
    if (m_dataset == nullptr || !m_dataset->Active()) {
        return false;
    }
    // Already editing counts as success, so a caller can ask for edit mode without testing it
    // first.
    if (m_etat == TTypeEtat::teModif || m_etat == TTypeEtat::teAjout) {
        return true;
    }
    if (m_dataset->IsEmpty()) {
        // Typing into an empty list starts a new record.
        m_derniereAction = parBouton ? TDerniereAction::daBouton : TDerniereAction::daAuto;
        // By button, a record is started directly; by typing, this needs m_modifAuto. The right to
        // add applies here, not the right to modify.
        return (parBouton || m_modifAuto) && insere(false);
    }
    if (!effectives().testFlag(TActionPossible::apModification)) {
        m_interface.bip();
        m_interface.avertissement(MessageSansDroitModif());
        return false;
    }
    if (m_lectureSeule) {
        return false;
    }
    // Tested after the rights, so a user who may not modify is not told to click a button that
    // would refuse.
    if (!parBouton && !m_modifAuto) {
        m_interface.bip();
        m_interface.avertissement(MessageModifParBouton());
        return false;
    }
    if (!accepte(&TDBGestion2::AvantModif) || !accepte(&TDBGestion2::AvantModifOuAjout)) {
        return false;
    }
    m_derniereAction = parBouton ? TDerniereAction::daBouton : TDerniereAction::daAuto;
    const bool ok = avecReprise(TErreur::teEdit, [this] { m_dataset->Edit(); });
    recalcule();
    // If a handler or the dataset left the record out of edit mode, the action fails even though
    // Edit raised nothing.
    if (!ok || m_etat != TTypeEtat::teModif) {
        return false;
    }
    Q_EMIT OnClickModifier();
    return true;
}

bool TDBGestion2::faitSupprimer()
{
    // The state test also rules out deleting in the middle of an edit, which has to be validated
    // or cancelled first.
    if (m_dataset == nullptr || !m_dataset->Active() || m_dataset->IsEmpty() || m_etat != TTypeEtat::teDeplacement) {
        return false;
    }
    m_derniereAction = TDerniereAction::daBouton;
    if (!effectives().testFlag(TActionPossible::apSuppression)) {
        m_interface.bip();
        return false;
    }
    if (m_lectureSeule) {
        return false;
    }
    if (m_vue) {
        // With m_vue the window is told of the request, but its answer is not used and the dataset
        // deletes nothing here.
        accepte(&TDBGestion2::AvantSuppression);
        return false;
    }
    if (!accepte(&TDBGestion2::AvantSuppression)) {
        return false;
    }
    if (m_confirmerSuppression && !m_interface.question(MessageConfirmationSuppression())) {
        return false;
    }
    const int avant = m_dataset->RecordCount();
    const bool ok = avecReprise(TErreur::teDelete, [this] { m_dataset->Delete(); });
    recalcule();
    // The count shows whether a record really went: 5 before and 4 after is a success, 5 and 5 is
    // a failure even without an exception.
    if (!ok || m_dataset->RecordCount() >= avant) {
        return false;
    }
    Q_EMIT OnClickSupprimer();
    return true;
}

bool TDBGestion2::faitValider()
{
    // Looks at the dataset's own state and not at m_etat, which may lag behind or be frozen by
    // m_pasGestion.
    if (m_dataset == nullptr ||
        (m_dataset->State() != db::DataSet::Etat::Insertion && m_dataset->State() != db::DataSet::Etat::Modification)) {
        return false;
    }
    if (!accepte(&TDBGestion2::AvantValidation)) {
        return false;
    }
    // The first field is taken as the key. It is noted before the post and only if it is a whole
    // number, with a scale of 0; a null key leaves the former value in place.
    if (m_dataset->FieldCount() > 0 && m_dataset->Field(0).estNumerique() && m_dataset->Field(0).echelle == 0) {
        const QVariant cle = m_dataset->valeur(0);
        if (!cle.isNull()) {
            m_cleAAfficher = cle.toLongLong();
        }
    }
    // From here to the reset, suitDataset ignores the signals raised by Post. The recalculation
    // must come after the reset and the test of the dataset's state, as OnClickValider expects a
    // settled bar.
    m_enAction = true;
    const bool ok = avecReprise(TErreur::tePost, [this] { m_dataset->Post(); });
    m_enAction = false;
    // A post that ends without an exception but leaves the dataset in edit mode is not counted as
    // written.
    const bool ecrit = ok && m_dataset->State() == db::DataSet::Etat::Consultation;
    recalcule();
    if (!ecrit) {
        return false;
    }
    Q_EMIT OnClickValider();
    if (m_rafraichirApresPost) {
        rafraichitGardant();
    }
    return true;
}

bool TDBGestion2::faitAnnuler()
{
    if (m_dataset == nullptr ||
        (m_dataset->State() != db::DataSet::Etat::Insertion && m_dataset->State() != db::DataSet::Etat::Modification)) {
        return false;
    }
    if (!accepte(&TDBGestion2::AvantAnnulation)) {
        return false;
    }
    // Must be read before Cancel, which ends the insertion. When the cancelled record was the sole
    // one, the list is read again afterwards.
    const bool insertionSeule = m_dataset->State() == db::DataSet::Etat::Insertion && m_dataset->RecordCount() == 1;
    m_dataset->Cancel();
    if (insertionSeule) {
        rafraichitGardant();
    }
    recalcule();
    Q_EMIT OnClickAnnuler();
    return true;
}

void TDBGestion2::rafraichitGardant()
{
    if (m_dataset == nullptr || !m_dataset->Active()) {
        return;
    }
    // After an edit the window can refuse the refresh. As m_dernierEtat moves only with the state,
    // the question is asked again at later refreshes until the state next changes.
    if (m_dernierEtat == TTypeEtat::teModif || m_dernierEtat == TTypeEtat::teAjout) {
        bool ok = true;
        Q_EMIT AvantRaffraichir(false, ok);
        if (!ok) {
            return;
        }
    }
    // The error is handled here so that it does not reach protege: a record already posted stays a
    // success for faitValider even if reading it back fails.
    try {
        m_dataset->Refresh();
    } catch (const std::exception& e) {
        m_derniereErreur = TErreur::teAutreCas;
        m_interface.bip();
        m_interface.avertissement(LigneTypeErreur(TErreur::teAutreCas) + QStringLiteral("\r\n") +
                                  QString::fromUtf8(e.what()));
        Q_EMIT ApresErreur(TErreur::teAutreCas);
    }
    recalcule();
    Q_EMIT OnChangeElement();
}

bool TDBGestion2::faitRafraichir()
{
    if (m_dataset == nullptr || !m_dataset->Active() || !actif(Bouton::Rafraichir)) {
        return false;
    }
    m_derniereAction = TDerniereAction::daBouton;
    m_interface.attente(true);
    // -1 stands for no key to show. The key condition must go before the refresh, otherwise the
    // forced record would come back with it.
    m_cleAAfficher = -1;
    if (!m_conditionCle.isEmpty()) {
        // The record forced into view goes back behind the window's filter;
        // whatever else changed in the statement since (its sort) stays.
        m_dataset->setSelectSQL(retireConditionCle(m_dataset->selectSQL()));
        m_conditionCle.clear();
    }
    rafraichitGardant();
    m_interface.attente(false);
    Q_EMIT OnClickRaffaichir();
    return true;
}

bool TDBGestion2::Rechercher()
{
    if (!actif(Bouton::Rechercher)) {
        return false;
    }
    Q_EMIT OnClickRechercher();
    return true;
}

bool TDBGestion2::faitLocateCle(const QString& champ, const QVariant& valeur)
{
    if (m_dataset == nullptr || !m_dataset->Active()) {
        return false;
    }
    // Locate moves the dataset, so a pending edit is posted first, and a failed post stops the
    // search.
    if ((m_etat == TTypeEtat::teModif || m_etat == TTypeEtat::teAjout) && !Valider()) {
        return false;
    }
    Q_EMIT AvantLocate(valeur);
    // The records as currently filtered are tried first; what follows is for a record hidden by
    // the window's condition.
    if (m_dataset->Locate(champ, valeur)) {
        return true;
    }
    const int index = m_dataset->FieldIndex(champ);
    // Widening needs a known column name for the key and a field holding whole numbers, since the
    // value is written into the statement as text.
    if (index < 0 || m_nomCleAAfficher.isEmpty() || !m_dataset->Field(index).estNumerique() ||
        m_dataset->Field(index).echelle != 0) {
        return false;
    }
    bool entier = false;
    const qint64 cle = valeur.toLongLong(&entier);
    // A key forced earlier is taken out first, so the conditions do not pile up from one search to
    // the next.
    const QString sql = retireConditionCle(m_dataset->selectSQL());
    const QString condition = conditionWhere(sql);
    if (!entier || condition.isEmpty()) {
        return false;
    }
    // Only a number is spliced in, so the statement stays the window's own.
    m_conditionCle = QStringLiteral("(((%1=%2))) OR (").arg(m_nomCleAAfficher).arg(cle);
    // With the key ID=7 and the condition "A=1 OR B=2", the result is "(((ID=7))) OR (A=1 OR
    // B=2)". The brackets keep the old condition whole, and retireConditionCle relies on this
    // exact form.
    m_dataset->setSelectSQL(remplaceConditionWhere(sql, m_conditionCle + condition + u')'));
    m_cleAAfficher = cle;
    // The new condition takes effect when the statement runs again, hence the closing and opening
    // before the second search.
    m_dataset->Close();
    m_dataset->Open();
    return m_dataset->Locate(champ, cle);
}

bool TDBGestion2::faitSaisit(int champ, const QVariant& valeur)
{
    if (m_dataset == nullptr || champ < 0 || champ >= m_dataset->FieldCount() || m_dataset->Field(champ).calcule) {
        return false;
    }
    // Typing opens the edit by itself where allowed; on an empty list Modifier(false) may start a
    // new record instead.
    if (m_etat != TTypeEtat::teModif && m_etat != TTypeEtat::teAjout && !Modifier(false)) {
        return false;
    }
    // The check comes after the edit is opened, so a refused value leaves the record in edit mode
    // with its former content.
    const QString refus = m_dataset->verifie(champ, valeur);
    if (!refus.isEmpty()) {
        m_interface.bip();
        m_interface.avertissement(refus);
        return false;
    }
    m_dataset->setValeur(champ, valeur);
    return true;
}

bool TDBGestion2::faitSaisitTexte(int champ, const QString& texte)
{
    if (m_dataset == nullptr) {
        return false;
    }
    QVariant valeur;
    // The text is converted before saisit is called, so a text that is refused neither opens an
    // edit nor touches the record.
    const QString refus = m_dataset->convertit(champ, texte, valeur);
    if (!refus.isEmpty()) {
        m_interface.bip();
        m_interface.avertissement(refus);
        return false;
    }
    return saisit(champ, valeur);
}

}  // namespace velt::saisie
