/*
 * Two windows gather the criteria of a report and hand the resulting SQL to TdmRapport for preview
 * or printing, or to a caller that exports it. In the window between two dates, the fields are
 * read into one parameter structure that both printing and export build their queries from; its
 * choices are restored on show and saved on close. In the window for one order, the number typed
 * drives the list of operations through a timer, and the number alone is remembered. Database
 * errors met while filling the lists are caught and shown, so a window still opens without its
 * data.
 */
#include "formrapports.h"

#include "apercu.h"
#include "dmrapport.h"

#include "db/erreur.h"
#include "db/firebird.h"
#include "settings/parametres.h"
#include "ui/boitesmessages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velt::rapports {

namespace {

// The rows of a (key, label) query into a list whose first line means "all".
void remplit(QComboBox* liste, const QString& premiere, const QList<QVariantList>& lignes)
{
    liste->clear();
    // The first entry carries an invalid QVariant as its key; cleChoisie relies on that to tell
    // "all" from a real key.
    liste->addItem(premiere, QVariant());
    for (const QVariantList& l : lignes) {
        liste->addItem(l.value(1).toString().trimmed(), l.value(0));
    }
}

// Returns nothing for the "all" entry and also for an empty list, whose currentData is invalid.
// Callers therefore need no test on the index.
std::optional<int> cleChoisie(const QComboBox* liste)
{
    const QVariant v = liste->currentData();
    return v.isValid() && !v.isNull() ? std::optional<int>(v.toInt()) : std::nullopt;
}

void choisit(QComboBox* liste, const QVariant& cle)
{
    const int i = cle.isValid() ? liste->findData(cle) : -1;
    liste->setCurrentIndex(std::max(0, i));
}

QHBoxLayout* boutons(QWidget* parent, const std::function<void(bool)>& imprime)
{
    auto* l = new QHBoxLayout;
    l->addStretch(1);
    auto* apercu = new QPushButton(QStringLiteral("&Aperçu"), parent);
    apercu->setObjectName(QStringLiteral("BoutonApercu"));
    auto* impression = new QPushButton(QStringLiteral("&Imprimer"), parent);
    impression->setObjectName(QStringLiteral("BoutonImprimer"));
    auto* fermer = new QPushButton(QStringLiteral("&Fermer"), parent);
    // The lambdas capture the function by copy, since the reference received may be to a temporary
    // that is gone when a button is clicked. False asks for the preview, true for direct printing.
    QObject::connect(apercu, &QPushButton::clicked, parent, [imprime] { imprime(false); });
    QObject::connect(impression, &QPushButton::clicked, parent, [imprime] { imprime(true); });
    QObject::connect(fermer, &QPushButton::clicked, parent, &QWidget::close);
    l->addWidget(apercu);
    l->addWidget(impression);
    l->addWidget(fermer);
    return l;
}

}  // namespace

// --- Between two dates --------------------------------------------------------------

TFormRapportMachineDate::TFormRapportMachineDate(TParametres& parametres, db::Connexion& connexion,
                                                 TdmRapport& rapports, const QString& cle, GenreRapportDates genre,
                                                 const QString& titre, const QString& invite, PanneauReference panneau,
                                                 QWidget* parent)
    : saisie::TFormBase(parametres, cle, parent),
      m_connexion(connexion),
      m_rapports(rapports),
      m_cle(cle),
      m_genre(genre),
      m_panneau(panneau)
{
    setWindowTitle(titre);
    auto* l = new QVBoxLayout(this);
    auto* texte = new QLabel(invite, this);
    texte->setWordWrap(true);
    l->addWidget(texte);
    auto* f = new QFormLayout;
    m_debut = new QDateEdit(QDate::currentDate(), this);
    m_fin = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* d : {m_debut, m_fin}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    m_groupe = new QComboBox(this);
    m_poste = new QComboBox(this);
    m_poste->setMinimumContentsLength(24);
    f->addRow(QStringLiteral("Date début :"), m_debut);
    f->addRow(QStringLiteral("Date fin :"), m_fin);
    f->addRow(QStringLiteral("Groupe :"), m_groupe);
    f->addRow(QStringLiteral("Poste :"), m_poste);
    l->addLayout(f);
    // Without a panel, m_choix, m_reference and m_prefixe stay null; the other methods test
    // m_choix or m_reference before touching them.
    if (m_panneau != PanneauReference::Aucun) {
        l->addWidget(construitPanneau());
    }
    l->addStretch(1);
    l->addLayout(boutons(this, [this](bool direct) { imprime(direct); }));
    connect(m_groupe, &QComboBox::currentIndexChanged, this, [this] {
        // m_charge is false while restaureChoix fills the group list, whose index changes would
        // otherwise each query the machines. Once it is true, a change of group reloads them.
        if (m_charge) {
            rechargePostes();
        }
    });
    resize(460, sizeHint().height());
}

// Builds the three-way choice. A button's id is also its grid row, the value saved in the settings
// and the value cast to ChoixReference, so the order of the texts must not change alone.
QWidget* TFormRapportMachineDate::construitPanneau()
{
    const bool articles = m_panneau == PanneauReference::Articles;
    auto* g = new QGroupBox(articles ? QStringLiteral("Articles") : QStringLiteral("Matières"), this);
    auto* l = new QGridLayout(g);
    m_choix = new QButtonGroup(g);
    const QStringList textes =
        articles ? QStringList{QStringLiteral("Tous les articles"), QStringLiteral("1 article spécifique"),
                               QStringLiteral("Articles dont la référence commence par")}
                 : QStringList{QStringLiteral("Toutes les matières"), QStringLiteral("1 matière spécifique"),
                               QStringLiteral("Matières dont la référence commence par")};
    for (int i = 0; i < textes.size(); ++i) {
        auto* b = new QRadioButton(textes.at(i), g);
        m_choix->addButton(b, i);
        l->addWidget(b, i, 0);
    }
    m_reference = new QComboBox(g);
    m_reference->setMinimumContentsLength(28);
    m_prefixe = new QLineEdit(g);
    m_prefixe->setMaxLength(articles ? 30 : 15);
    l->addWidget(m_reference, 1, 1);
    l->addWidget(m_prefixe, 2, 1);
    m_choix->button(0)->setChecked(true);
    const auto actualise = [this] {
        m_reference->setEnabled(m_choix->checkedId() == 1);
        m_prefixe->setEnabled(m_choix->checkedId() == 2);
    };
    connect(m_choix, &QButtonGroup::idToggled, this, actualise);
    // Button 0 was checked before the connection was made, so the first state of the two fields
    // has to be set by hand.
    actualise();
    return g;
}

// Lets a database error through; restaureChoix catches it.
void TFormRapportMachineDate::chargeGroupes()
{
    remplit(m_groupe, QStringLiteral("Tous les groupes"),
            db::LitLignes(m_connexion, QStringLiteral("select C_GROUPE, LIB_GROUPE "
                                                      "from SP_GROUPE "
                                                      "order by LIB_GROUPE")));
}

void TFormRapportMachineDate::rechargePostes()
{
    // Read before remplit, which clears the list and with it the current key.
    const QVariant avant = m_poste->currentData();
    const std::optional<int> groupe = cleChoisie(m_groupe);
    try {
        if (groupe) {
            remplit(m_poste, QStringLiteral("Tous les postes du groupe"),
                    db::LitLignes(m_connexion,
                                  QStringLiteral("select P.N_POSTE, P.LIB_POSTE from SP_POSTE P "
                                                 "join SP_GROUPE_POSTE G on G.N_POSTE = P.N_POSTE "
                                                 "where G.C_GROUPE = ? order by P.LIB_POSTE"),
                                  {*groupe}));
        } else {
            remplit(m_poste, QStringLiteral("Tous les postes"),
                    db::LitLignes(m_connexion, QStringLiteral("select N_POSTE, LIB_POSTE from SP_POSTE "
                                                              "order by LIB_POSTE")));
        }
    } catch (const db::ErreurBase& e) {
        // LitLignes runs before remplit is entered, so a failed query leaves the former lines in
        // place and the selection below finds its key again.
        MessageErreur(e.message());
    }
    // The machine chosen stays when it belongs to the group.
    choisit(m_poste, avant);
}

void TFormRapportMachineDate::chargeReferences()
{
    // The list exists only when the panel was built.
    if (m_reference == nullptr) {
        return;
    }
    const QString sql =
        m_panneau == PanneauReference::Articles
            ? QStringLiteral(
                  "select C_ARTICLE, REF_ARTICLE || ' - ' || LIB_ARTICLE from SP_ARTICLE order by REF_ARTICLE")
            : QStringLiteral(
                  "select C_MATIERE, REF_MATIERE || ' - ' || COALESCE(LIB_MATIERE, '') from SP_MATIERE "
                  "order by REF_MATIERE");
    // No "all" line is added here, because that case is radio button 0. The list is emptied before
    // the query, so a failure leaves it empty rather than out of date.
    m_reference->clear();
    for (const QVariantList& l : db::LitLignes(m_connexion, sql)) {
        m_reference->addItem(l.value(1).toString(), l.value(0));
    }
}

// Puts back the saved choices in dependency order: the groups, the saved group, the machines of
// that group, then the saved machine. Selecting the machine earlier would look for it in a list
// not yet filtered.
void TFormRapportMachineDate::restaureChoix()
{
    TParametres& p = parametres();
    m_charge = false;
    try {
        chargeGroupes();
        // Zero stands for "no group" in the settings, as sauveChoix writes it, and becomes an
        // invalid key that selects the first line.
        choisit(m_groupe, p.LitEntier(m_cle, QStringLiteral("Groupe"), 0) > 0
                              ? QVariant(p.LitEntier(m_cle, QStringLiteral("Groupe"), 0))
                              : QVariant());
        // Called directly because the signal of the group list is held back by m_charge.
        rechargePostes();
        const int poste = p.LitEntier(m_cle, QStringLiteral("Poste"), 0);
        choisit(m_poste, poste > 0 ? QVariant(poste) : QVariant());
        chargeReferences();
    } catch (const db::ErreurBase& e) {
        MessageErreur(e.message());
    }
    // Reached after a database error too, so a later change of group still reloads the machines,
    // and the panel and dates below are restored all the same.
    m_charge = true;
    if (m_choix != nullptr) {
        const bool articles = m_panneau == PanneauReference::Articles;
        const QString s = articles ? QStringLiteral("Article") : QStringLiteral("Matiere");
        // The clamp keeps the id within the three buttons, so button() cannot return null: a
        // stored 7 gives 2, a stored -1 gives 0.
        const int choix = std::clamp(p.LitEntier(m_cle, QStringLiteral("Choix") + s, 0), 0, 2);
        m_choix->button(choix)->setChecked(true);
        const int cle = p.LitEntier(m_cle, s, 0);
        // A saved article or material that is no longer listed falls back to the first line.
        m_reference->setCurrentIndex(std::max(0, m_reference->findData(cle)));
        m_prefixe->setText(p.LitChaine(m_cle, QStringLiteral("Debut") + s, {}));
    }
    m_debut->setDate(p.LitDate(m_cle, QStringLiteral("Debut"), QDate::currentDate()));
    m_fin->setDate(p.LitDate(m_cle, QStringLiteral("Fin"), QDate::currentDate()));
}

// Writes the keys restaureChoix reads. For articles the suffix gives "ChoixArticle", "Article" and
// "DebutArticle", the last distinct from "Debut", which holds the start date.
void TFormRapportMachineDate::sauveChoix()
{
    TParametres& p = parametres();
    p.EcritEntier(m_cle, QStringLiteral("Groupe"), cleChoisie(m_groupe).value_or(0));
    p.EcritEntier(m_cle, QStringLiteral("Poste"), cleChoisie(m_poste).value_or(0));
    if (m_choix != nullptr) {
        const QString s =
            m_panneau == PanneauReference::Articles ? QStringLiteral("Article") : QStringLiteral("Matiere");
        p.EcritEntier(m_cle, QStringLiteral("Choix") + s, m_choix->checkedId());
        p.EcritEntier(m_cle, s, m_reference->currentData().toInt());
        p.EcritChaine(m_cle, QStringLiteral("Debut") + s, m_prefixe->text());
    }
    p.EcritDate(m_cle, QStringLiteral("Debut"), m_debut->date());
    p.EcritDate(m_cle, QStringLiteral("Fin"), m_fin->date());
}

// The choices are put back before the base class handles the event, and anything set in the fields
// before the window is shown is replaced by the saved values.
void TFormRapportMachineDate::showEvent(QShowEvent* event)
{
    restaureChoix();
    saisie::TFormBase::showEvent(event);
}

void TFormRapportMachineDate::closeEvent(QCloseEvent* event)
{
    sauveChoix();
    saisie::TFormBase::closeEvent(event);
}

// The one reading of the fields for imprime and DataSetsAExporter, which keeps an export in step
// with what would be printed.
ParametresRapportDates TFormRapportMachineDate::parametresRapport() const
{
    ParametresRapportDates p;
    p.debut = m_debut->date();
    p.fin = m_fin->date();
    p.groupe = cleChoisie(m_groupe);
    p.poste = cleChoisie(m_poste);
    if (m_choix != nullptr) {
        // checkedId is -1 when no button is checked; max turns that into 0, the first choice.
        p.choix = static_cast<ChoixReference>(std::max(0, m_choix->checkedId()));
        // The key is passed on only for the single-reference choice, and stays unset if the list
        // is empty. The prefix is copied whatever the choice, so p.choix tells whether it counts.
        if (p.choix == ChoixReference::Un) {
            const QVariant v = m_reference->currentData();
            p.reference = v.isValid() ? std::optional<int>(v.toInt()) : std::nullopt;
        }
        p.prefixe = m_prefixe->text();
    }
    return p;
}

// Equal dates are accepted, so 03/05 to 03/05 is a valid one-day period; only a start after the
// end is refused. With dire false the refusal is silent, as the export needs.
bool TFormRapportMachineDate::datesValides(bool dire) const
{
    if (m_debut->date() > m_fin->date()) {
        if (dire) {
            MessageErreur(QStringLiteral("La date de fin doit être postérieure a la date de début"));
        }
        return false;
    }
    return true;
}

// Describes the filters in words for the report's "Selection" parameter, for example "Groupe :
// Presses — Tous les postes du groupe — Tous les articles".
QString TFormRapportMachineDate::selection() const
{
    QStringList s;
    s << (m_groupe->currentIndex() > 0 ? QStringLiteral("Groupe : ") + m_groupe->currentText()
                                       : QStringLiteral("Tous les groupes"));
    // The first line already reads as a phrase, with or without "du groupe", so it takes no "Poste
    // : " in front.
    s << (m_poste->currentIndex() > 0 ? QStringLiteral("Poste : ") + m_poste->currentText() : m_poste->currentText());
    if (m_choix != nullptr) {
        const QString choix = m_choix->checkedButton()->text();
        s << (m_choix->checkedId() == 1   ? m_reference->currentText()
              : m_choix->checkedId() == 2 ? choix + QStringLiteral(" « ") + m_prefixe->text() + QStringLiteral(" »")
                                          : choix);
    }
    return s.join(QStringLiteral(" — "));
}

bool TFormRapportMachineDate::imprime(bool direct)
{
    if (!datesValides(true)) {
        return false;
    }
    const RequeteRapport r = ConstruitRapportDates(m_genre, parametresRapport());
    // The secondary query and the parameters are handed over before ImprimeNomSQL, which receives
    // only the name, the mode and the main SQL.
    if (!r.vue.isEmpty()) {
        m_rapports.RequetesSecondaires({{r.vue, r.secondaire}});
    }
    m_rapports.Parametres({{QStringLiteral("Debut"), m_debut->date()},
                           {QStringLiteral("Fin"), m_fin->date()},
                           {QStringLiteral("Selection"), selection()}});
    return m_rapports.ImprimeNomSQL(r.nom, direct, r.sql);
}

int TFormRapportMachineDate::DataSetsAExporter(QStringList& requetes) const
{
    // Cleared first, so that after refused dates the caller finds an empty list along with the 0.
    requetes.clear();
    if (!datesValides(false)) {
        return 0;
    }
    const RequeteRapport r = ConstruitRapportDates(m_genre, parametresRapport());
    requetes << r.sql;
    if (!r.secondaire.isEmpty()) {
        requetes << r.secondaire;
    }
    return static_cast<int>(requetes.size());
}

// --- One order ---------------------------------------------------------------------

TFormRapportBilanOF::TFormRapportBilanOF(TParametres& parametres, db::Connexion& connexion, TdmRapport& rapports,
                                         QWidget* parent)
    : saisie::TFormBase(parametres, QStringLiteral("FormRapportBilanOF"), parent),
      m_connexion(connexion),
      m_rapports(rapports)
{
    setWindowTitle(QStringLiteral("Bilan d'un OF"));
    auto* l = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    m_numero = new QLineEdit(this);
    m_numero->setMaxLength(10);
    m_operation = new QComboBox(this);
    m_operation->setMinimumContentsLength(24);
    f->addRow(QStringLiteral("OF :"), m_numero);
    f->addRow(QStringLiteral("Opération :"), m_operation);
    l->addLayout(f);
    l->addStretch(1);
    l->addLayout(boutons(this, [this](bool direct) { imprime(direct); }));
    // Each change of the number restarts the one-second wait, so the query runs once typing
    // pauses: five characters typed 200 ms apart cause one query, one second after the last.
    m_minuterie.setSingleShot(true);
    m_minuterie.setInterval(1000);
    connect(&m_minuterie, &QTimer::timeout, this, &TFormRapportBilanOF::rechargeOperations);
    connect(m_numero, &QLineEdit::textChanged, this, [this] { m_minuterie.start(); });
    resize(380, sizeHint().height());
}

void TFormRapportBilanOF::rechargeOperations()
{
    // Cancels a pending reload when the method is called directly, which avoids running the same
    // query twice.
    m_minuterie.stop();
    m_operation->clear();
    const QString numero = m_numero->text().trimmed();
    // With no number the list stays empty, and operationChoisie then gives -1.
    if (numero.isEmpty()) {
        return;
    }
    try {
        // No "all" line is added here, unlike in remplit: the first row returned takes that place,
        // and operationChoisie treats index 0 accordingly. The sort on iordre therefore decides
        // which row it is.
        for (const QVariantList& o : db::LitLignes(m_connexion,
                                                   QStringLiteral("select C_OPERATION, LIB_OPERATION "
                                                                  "from SP_RAPPORT_TROUVE_OF_LIE_OP(?) "
                                                                  "order by iordre, LIB_OPERATION"),
                                                   {numero})) {
            m_operation->addItem(o.value(1).toString(), o.value(0));
        }
    } catch (const db::ErreurBase& e) {
        MessageErreur(e.message());
    }
    m_operation->setCurrentIndex(m_operation->count() > 0 ? 0 : -1);
}

int TFormRapportBilanOF::operationChoisie() const
{
    // The first entry (every operation) or none: -1.
    return m_operation->currentIndex() > 0 ? m_operation->currentData().toInt() : -1;
}

bool TFormRapportBilanOF::imprime(bool direct)
{
    const QString numero = m_numero->text().trimmed();
    if (numero.isEmpty()) {
        MessageErreur(QStringLiteral("Vous devez indiquer un numéro d'OF"));
        return false;
    }
    // An active timer means the number changed less than a second ago and the list may still
    // belong to the former one. Reloading now keeps an operation of another order out of the
    // query; the selection goes back to the first entry.
    if (m_minuterie.isActive()) {
        rechargeOperations();
    }
    const RequetesBilanOF r = ConstruitBilanOF(numero, operationChoisie());
    m_rapports.RequetesSecondaires(
        {{QStringLiteral("SP_EVT"), r.evenements}, {QStringLiteral("SP_COMP"), r.composants}});
    return m_rapports.ImprimeNomSQL(QStringLiteral("Bilan OF"), direct, r.sql);
}

int TFormRapportBilanOF::DataSetsAExporter(QStringList& requetes) const
{
    requetes.clear();
    const QString numero = m_numero->text().trimmed();
    if (numero.isEmpty()) {
        return 0;
    }
    const RequetesBilanOF r = ConstruitBilanOF(numero, operationChoisie());
    // The order is fixed: the main query, the components, then the events.
    requetes << r.sql << r.composants << r.evenements;
    return 3;
}

void TFormRapportBilanOF::showEvent(QShowEvent* event)
{
    // The saved number is used only when the field is empty, so one already entered survives
    // hiding and showing the window.
    if (m_numero->text().isEmpty()) {
        m_numero->setText(parametres().LitChaine(QStringLiteral("BilanOF"), QStringLiteral("NumOF"), {}));
        // setText has started the timer through textChanged; this call fills the list at once and
        // stops it.
        rechargeOperations();
    }
    saisie::TFormBase::showEvent(event);
}

void TFormRapportBilanOF::closeEvent(QCloseEvent* event)
{
    parametres().EcritChaine(QStringLiteral("BilanOF"), QStringLiteral("NumOF"), m_numero->text().trimmed());
    saisie::TFormBase::closeEvent(event);
}

}  // namespace velt::rapports
