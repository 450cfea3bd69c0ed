/*
 * Builds the dialog that creates a production order: number, due date, quantity, article and the
 * routing steps to carry out. Choices cascade: a family fills the articles, an article fills the
 * checkboxes, and a change at one level reloads those below it. On validation the entries are
 * checked in turn, the ticked steps are joined into one string, and a stored procedure is called
 * in its own transaction. Its integer answer is turned into an outcome that decides the message
 * shown and whether validation succeeds.
 */
#include "orders/creationof.h"

#include "db/erreur.h"
#include "db/firebird.h"
#include "saisie/gestion.h"
#include "ui/boitesmessages.h"
#include "ui/saisie/controles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace velt::planning {

namespace {

// Height in pixels that one more visible step adds to the dialog; the spacing between checkboxes
// is derived from it too, 24 - 20 = 4.
constexpr int kPasEtape = 24;
// Past this many steps the dialog stops growing and the scroll area takes over.
constexpr int kEtapesVisibles = 10;
// Dialog height with zero or one step shown.
constexpr int kHauteurBase = 330;

}  // namespace

// A positive code is the new order's key, so 57 gives Cree; -2 gives Existe; 0 and the other
// negative values give Refuse.
ResultatCreationOF ResultatCreation(int code)
{
    if (code > 0) {
        return ResultatCreationOF::Cree;
    }
    return code == -2 ? ResultatCreationOF::Existe : ResultatCreationOF::Refuse;
}

// Keeps references to the connection and the interface, so both must outlive the dialog. Widgets
// are created before the families are loaded, because loading already touches the article list,
// the step layout and the label.
TFormCreationOF::TFormCreationOF(db::Connexion& connexion, saisie::InterfaceGestion& interface, TParametres& parametres,
                                 QWidget* parent)
    : QDialog(parent), m_connexion(connexion), m_interface(interface)
{
    setObjectName(QStringLiteral("FormCreationOF"));
    setWindowTitle(QStringLiteral("Création d'un OF"));
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_numero = new QLineEdit(this);
    m_numero->setObjectName(QStringLiteral("EditNumero"));
    m_numero->setMaxLength(10);
    m_echeance = new QDateEdit(QDate::currentDate(), this);
    m_echeance->setObjectName(QStringLiteral("EditEcheance"));
    m_echeance->setCalendarPopup(true);
    m_echeance->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_quantite = new saisie::TEditEntier(this);
    m_quantite->setObjectName(QStringLiteral("EditQuantite"));
    m_familles = new QComboBox(this);
    m_familles->setObjectName(QStringLiteral("ComboFamille"));
    m_articles = new QComboBox(this);
    m_articles->setObjectName(QStringLiteral("EditArticle"));
    m_articles->setMinimumWidth(300);
    form->addRow(QStringLiteral("N° OF :"), m_numero);
    form->addRow(QStringLiteral("Echéance :"), m_echeance);
    form->addRow(QStringLiteral("Quantité :"), m_quantite);
    form->addRow(QStringLiteral("Famille :"), m_familles);
    form->addRow(QStringLiteral("Article :"), m_articles);
    v->addLayout(form);
    m_groupe = new QGroupBox(QStringLiteral("Choix des opérations à effectuer :"), this);
    auto* g = new QVBoxLayout(m_groupe);
    auto* defilement = new QScrollArea(m_groupe);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget(defilement);
    m_listeEtapes = new QVBoxLayout(contenu);
    m_listeEtapes->setSpacing(kPasEtape - 20);
    m_sansGamme = new QLabel(contenu);
    m_sansGamme->setObjectName(QStringLiteral("LabelSansGamme"));
    m_sansGamme->setWordWrap(true);
    m_listeEtapes->addWidget(m_sansGamme);
    // The stretch stays last and the label just before it; checkboxes are inserted ahead of both,
    // which keeps them packed at the top.
    m_listeEtapes->addStretch();
    defilement->setWidget(contenu);
    g->addWidget(defilement);
    v->addWidget(m_groupe, 1);
    QDialogButtonBox* boutons = BoutonsValiderAnnuler(*this, [this] { return valide(); });
    v->addWidget(boutons);

    m_obligatoires = new saisie::TChampsObligatoires(this, interface);
    m_obligatoires->setTous(true, &parametres);
    // The text before each equals sign repeats an object name set above, so renaming a widget
    // means changing it here as well.
    m_obligatoires->setChamps({QStringLiteral("EditNumero=Le numéro de commande est obligatoire"),
                               QStringLiteral("EditQuantite=La quantité est obligatoire"),
                               QStringLiteral("EditArticle=L'article est obligatoire")});
    // activated fires on a user's choice, not on setCurrentIndex, so code that selects an entry
    // must call the matching loader itself.
    connect(m_familles, &QComboBox::activated, this, [this] { chargeArticles(); });
    connect(m_articles, &QComboBox::activated, this, [this] { chargeEtapes(); });
    // chargeFamilles lets database errors through, unlike the other two loaders; caught here, they
    // leave a dialog that opens with no families.
    try {
        chargeFamilles();
    } catch (const db::ErreurBase& e) {
        m_interface.avertissement(e.message());
    }
    resize(460, kHauteurBase);
}

TFormCreationOF::~TFormCreationOF() = default;

// With the selection removed and the articles cleared, the final chargeEtapes finds no article and
// empties the steps.
void TFormCreationOF::chargeFamilles()
{
    m_familles->clear();
    for (const QVariantList& l : db::LitLignes(
             m_connexion, QStringLiteral("SELECT C_FAMILLE, LIB_FAMILLE FROM SP_FAMILLE ORDER BY LIB_FAMILLE"))) {
        m_familles->addItem(l.value(1).toString().trimmed(), l.value(0));
    }
    // No article until a family is chosen.
    m_familles->setCurrentIndex(-1);
    m_articles->clear();
    chargeEtapes();
}

// Selects by key rather than by label, then reloads the articles explicitly. An unknown key
// returns false and leaves the current selection untouched.
bool TFormCreationOF::choisitFamille(int famille)
{
    const int i = m_familles->findData(famille);
    if (i < 0) {
        return false;
    }
    m_familles->setCurrentIndex(i);
    chargeArticles();
    return true;
}

// Searches the articles currently listed, so the article's family has to be chosen first, for
// instance through choisitFamille.
bool TFormCreationOF::choisitArticle(int article)
{
    const int i = m_articles->findData(article);
    if (i < 0) {
        return false;
    }
    m_articles->setCurrentIndex(i);
    chargeEtapes();
    return true;
}

void TFormCreationOF::chargeArticles()
{
    m_articles->clear();
    try {
        const QVariant famille = m_familles->currentData();
        for (const QVariantList& l : db::LitLignes(
                 m_connexion,
                 QStringLiteral("SELECT C_ARTICLE, TRIM(REF_ARTICLE) || ' - ' || COALESCE(LIB_ARTICLE, '') FROM "
                                "SP_ARTICLE WHERE ACTIF=-1 AND C_FAMILLE=? ORDER BY REF_ARTICLE"),
                 {famille.isValid() ? famille : QVariant(-1)})) {
            m_articles->addItem(l.value(1).toString(), l.value(0));
        }
    } catch (const db::ErreurBase& e) {
        m_interface.avertissement(e.message());
    }
    // The first article is preselected, so choosing a family also brings up that article's steps;
    // an empty list leaves no selection.
    m_articles->setCurrentIndex(m_articles->count() > 0 ? 0 : -1);
    chargeEtapes();
}

void TFormCreationOF::chargeEtapes()
{
    // Deleting a checkbox also takes it out of its layout; the list is then cleared so that no
    // dangling pointer remains.
    qDeleteAll(m_etapes);
    m_etapes.clear();
    const QVariant article = m_articles->currentData();
    QList<QVariantList> lignes;
    if (article.isValid()) {
        try {
            lignes =
                db::LitLignes(m_connexion,
                              QStringLiteral("SELECT SP_GAMME.C_GAMME, SP_GAMME.C_OPERATION, NUM_OPERATION, "
                                             "SP_OPERATION.LIB_OPERATION, SP_GROUPE.LIB_GROUPE FROM SP_GAMME "
                                             "JOIN SP_OPERATION ON SP_OPERATION.C_OPERATION = SP_GAMME.C_OPERATION "
                                             "JOIN SP_GROUPE ON SP_GROUPE.C_GROUPE = SP_GAMME.C_GROUPE "
                                             "WHERE C_ARTICLE=? ORDER BY NUM_OPERATION"),
                              {article});
        } catch (const db::ErreurBase& e) {
            m_interface.avertissement(e.message());
        }
    }
    int position = 0;
    for (const QVariantList& l : lignes) {
        // Number 20 in group "Montage" reads "20 - Montage".
        auto* c = new QCheckBox(QStringLiteral("%1 - %2").arg(l.value(2).toInt()).arg(l.value(4).toString().trimmed()),
                                m_listeEtapes->parentWidget());
        c->setToolTip(l.value(3).toString().trimmed());  // the step's operation
        c->setObjectName(QStringLiteral("Etape%1").arg(l.value(0).toInt()));
        // The routing key travels with the checkbox, and etapesChoisies reads it back from there.
        c->setProperty("C_GAMME", l.value(0));
        c->setChecked(true);
        // Counting from 0 keeps the query's order, by operation number, and places the boxes above
        // the label.
        m_listeEtapes->insertWidget(position++, c);
        c->show();  // the dialog may be on screen already
        m_etapes << c;
    }
    // An article without a routing is said, rather than an empty box.
    m_sansGamme->setText(article.isValid() && lignes.isEmpty()
                             ? QStringLiteral("Cet article n'a pas de gamme : définissez ses opérations dans la "
                                              "fenêtre des articles.")
                             : QString());
    m_sansGamme->setVisible(!m_sansGamme->text().isEmpty());
    // The lower bound of 1 keeps an empty list at the base height. Four steps give 330 + 24 * 3 =
    // 402, ten or more give 546; the width is kept.
    const int visibles = std::clamp(static_cast<int>(m_etapes.size()), 1, kEtapesVisibles);
    resize(width(), kHauteurBase + kPasEtape * (visibles - 1));
}

// Joins the routing keys of the ticked steps in display order: 12 and 15 ticked give "12|15".
// Nothing ticked gives an empty string, which valide refuses.
QString TFormCreationOF::etapesChoisies() const
{
    QStringList cles;
    for (const QCheckBox* c : m_etapes) {
        if (c->isChecked()) {
            cles << QString::number(c->property("C_GAMME").toInt());
        }
    }
    return cles.join(u'|');
}

// Returns true only once the order has been created; each refusal shows a message or leaves that
// to the mandatory field check, and returns false.
bool TFormCreationOF::valide()
{
    if (!m_obligatoires->Verifie()) {
        return false;
    }
    const QString numero = m_numero->text().trimmed();
    bool nombre = false;
    // Parsed as 64 bits so that 2147483648 is read correctly and then refused by the range check,
    // which makes the later cast to int lossless.
    const qint64 quantite = m_quantite->text().trimmed().toLongLong(&nombre);
    if (!nombre || quantite <= 0 || quantite > std::numeric_limits<qint32>::max()) {
        m_interface.bip();
        m_interface.avertissement(QStringLiteral("La quantité doit être un nombre entier positif."));
        m_quantite->setFocus();
        return false;
    }
    // The label has text when the chosen article came back without steps, and that text explains
    // more than the general request to tick one.
    if (m_etapes.isEmpty() && !m_sansGamme->text().isEmpty()) {
        m_interface.bip();
        m_interface.avertissement(m_sansGamme->text());
        return false;
    }
    const QString etapes = etapesChoisies();
    if (etapes.isEmpty()) {
        m_interface.bip();
        m_interface.avertissement(QStringLiteral("Sélectionnez au moins une opération."));
        return false;
    }
    int code = 0;
    try {
        // Counts attempts that passed the checks, including those that then fail in the database.
        ++m_appels;
        db::Transaction t(m_connexion);
        db::Requete r(t, QStringLiteral("SELECT IRESULT FROM SP_CREATION_OF(?, ?, ?, ?, ?, ?)"));
        r.parametre(0, numero);
        r.parametre(1, QDateTime(m_echeance->date(), QTime(0, 0)));
        r.parametre(2, static_cast<int>(quantite));
        r.parametre(3, m_articles->currentData());
        r.parametre(4, QVariant());
        r.parametre(5, etapes);
        r.execute();
        // No row counts as 0, hence as a refusal.
        code = r.suivant() ? r.valeur(0).toInt() : 0;
        r.libere();
        // Committed whatever the answer: a refusal wrote nothing.
        t.valide();
    } catch (const db::ErreurBase& e) {
        m_interface.avertissement(QStringLiteral("Erreur : OF non créé\n") + e.message());
        return false;
    }
    switch (ResultatCreation(code)) {
        case ResultatCreationOF::Cree:
            // The positive code is kept as the key of the order just created.
            m_cle = code;
            m_interface.information(QStringLiteral("Création de l'OF ") + numero + QStringLiteral(" réussi"));
            return true;
        case ResultatCreationOF::Existe:
            m_interface.avertissement(QStringLiteral("Erreur : l'OF ") + numero + QStringLiteral(" existe déja"));
            return false;
        case ResultatCreationOF::Refuse:
            break;
    }
    m_interface.avertissement(QStringLiteral("Erreur : OF non créé"));
    return false;
}

}  // namespace velt::planning
