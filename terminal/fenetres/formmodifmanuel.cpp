/*
 * Lets an operator declare starts, ends, quantities, scrap, people and machine state for one line.
 * TFormModifManuel enables the buttons that the line permits and opens one modal dialog at a time.
 * In the dialog, valider calls the subclass's prepare, which checks the input and fills the
 * scenario object reached through the window; valider then sends it and accepts. Acceptance turns
 * the window's buttons off and starts the wait for the server's answer, which m_attente limits.
 * Line records keep changing while a dialog is open, so the checks read the line again instead of
 * relying on what was first shown.
 */
#include "formmodifmanuel.h"

#include "dateheurewidgets.h"
#include "fenetreinfoof.h"
#include "formats.h"
#include "infoligne.h"
#include "socketinterface.h"
#include "ui/boitesmessages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velt::terminal {

namespace {

// The font is copied, resized and set back, so its other attributes stay. Child widgets that set
// no size of their own inherit it, which is why the frames and dialogs call this once on
// themselves.
void Agrandit(QWidget* w, int pixels = 16)
{
    QFont f = w->font();
    f.setPixelSize(pixels);
    w->setFont(f);
}

const QString kSauvegarde = QStringLiteral("Modification impossible pendant la sauvegarde de la base.");

QString TexteEntierInvalide(const QString& texte)
{
    return QStringLiteral("« %1 » n'est pas un nombre entier").arg(texte.trimmed());
}

}  // namespace

// ---------------------------------------------------------------- line summary

TCadreInfoMachine::TCadreInfoMachine(QWidget* parent) : QFrame(parent), m_grille(new QGridLayout(this))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    Agrandit(this, 15);
    // The first argument is the key under which rafraichit and valeur find the label again; the
    // numbers are the row and column of the pair, not of a single label.
    ajoute(QStringLiteral("poste"), QStringLiteral("Machine"), 0, 0);
    ajoute(QStringLiteral("etat"), QStringLiteral("Etat"), 0, 1);
    ajoute(QStringLiteral("of"), QStringLiteral("OF"), 1, 0);
    ajoute(QStringLiteral("article"), QStringLiteral("Article"), 1, 1);
    ajoute(QStringLiteral("quantite"), QStringLiteral("Quantité bonne"), 2, 0);
    ajoute(QStringLiteral("reste"), QStringLiteral("Quantité restante"), 2, 1);
    ajoute(QStringLiteral("rebut"), QStringLiteral("Rebuts déclarés"), 3, 0);
    ajoute(QStringLiteral("cartonsFaits"), QStringLiteral("Cartons faits"), 3, 1);
    ajoute(QStringLiteral("piecesCarton"), QStringLiteral("Pièces par carton"), 4, 0);
    ajoute(QStringLiteral("cartonsAFaire"), QStringLiteral("Cartons à faire"), 4, 1);
}

// Adds a caption and its value side by side. A pair takes two grid columns, so colonne 1 puts the
// caption in grid column 2 and the value in 3. Both are stored under the same key, so rafraichit
// can rename or hide them together.
QLabel* TCadreInfoMachine::ajoute(const QString& nom, const QString& libelle, int rangee, int colonne)
{
    auto* l = new QLabel(libelle + QStringLiteral(" :"), this);
    auto* v = new QLabel(this);
    QFont f = v->font();
    f.setBold(true);
    v->setFont(f);
    m_grille->addWidget(l, rangee, colonne * 2);
    m_grille->addWidget(v, rangee, colonne * 2 + 1);
    m_valeurs.insert(nom, v);
    m_libelles.insert(nom, l);
    return v;
}

// TexteInfo does the formatting and this method only hands the texts out. The keys must be those
// given to ajoute, because the labels found are used without a null check.
void TCadreInfoMachine::rafraichit(const scenarios::TInfoLigneKTR& ligne, const QString& libelleEtat)
{
    const TexteInfoMachine t = TexteInfo(ligne, libelleEtat);
    const std::pair<const char*, QString> valeurs[] = {
        {"poste", t.poste},
        {"etat", t.etat},
        {"of", t.of},
        {"article", t.article},
        {"quantite", t.quantite},
        {"reste", t.reste},
        {"rebut", t.rebut},
        {"cartonsFaits", t.cartonsFaits},
        {"piecesCarton", t.piecesCarton},
        {"cartonsAFaire", t.cartonsAFaire},
    };
    for (const auto& [nom, texte] : valeurs) {
        m_valeurs.value(QString::fromLatin1(nom))->setText(texte);
    }
    // The quantity's caption comes with the texts, so the one set in the constructor only lasts
    // until the first refresh.
    m_libelles.value(QStringLiteral("quantite"))->setText(t.libelleQuantite + QStringLiteral(" :"));
    // Captions and values are hidden together, so that an article not counted in pieces leaves no
    // caption without a figure.
    for (const char* carton : {"cartonsFaits", "piecesCarton", "cartonsAFaire"}) {
        m_valeurs.value(QString::fromLatin1(carton))->setVisible(t.pieces);
        m_libelles.value(QString::fromLatin1(carton))->setVisible(t.pieces);
    }
}

QString TCadreInfoMachine::valeur(const QString& nom) const
{
    // An unknown name yields a null pointer from the map and so an empty text.
    const QLabel* l = m_valeurs.value(nom);
    return l != nullptr ? l->text() : QString();
}

// ---------------------------------------------------------------- date choice

TCadreChoixDate::TCadreChoixDate(const QString& legende, TDateTime dernierEvt, const QDateTime& maintenant,
                                 QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    Agrandit(this);
    auto* grille = new QGridLayout(this);
    auto* titre = new QLabel(legende, this);
    QFont f = titre->font();
    f.setBold(true);
    titre->setFont(f);
    // The two radio buttons exclude each other because they share this frame as parent; no button
    // group is needed.
    m_maintenant = new QRadioButton(QStringLiteral("Maintenant"), this);
    m_specifique = new QRadioButton(QStringLiteral("Date heure spécifique :"), this);
    for (QRadioButton* b : {m_maintenant, m_specifique}) {
        b->setMinimumHeight(kHauteurCible);
        b->setStyleSheet(QStringLiteral("QRadioButton::indicator { width: 28px; height: 28px; }"));
    }
    // "Maintenant" is the default, and date() then returns 0, which the Prepare functions take as
    // "now".
    m_maintenant->setChecked(true);
    m_champ = new calendriers::TComboDateHeure(this, 2.0);
    m_champ->setMinimumHeight(kHauteurCible);
    m_champ->setMinimumWidth(260);
    m_champ->setDateHeureQt(maintenant);
    // Hidden by hand at first: the toggled connection below only acts when the choice changes.
    m_champ->setVisible(false);
    m_auPlusTot = new QLabel(TexteAuPlusTot(dernierEvt), this);
    // An unknown last event gives an empty text, and the label is then hidden.
    m_auPlusTot->setVisible(!m_auPlusTot->text().isEmpty());
    grille->addWidget(titre, 0, 0, 1, 3);
    grille->addWidget(m_maintenant, 1, 0);
    grille->addWidget(m_specifique, 1, 1);
    grille->addWidget(m_champ, 1, 2);
    grille->addWidget(m_auPlusTot, 2, 1, 1, 2);
    grille->setColumnStretch(2, 1);
    connect(m_specifique, &QRadioButton::toggled, m_champ, &QWidget::setVisible);
}

bool TCadreChoixDate::specifique() const { return m_specifique->isChecked(); }

void TCadreChoixDate::choisitSpecifique(const QDateTime& instant)
{
    // Checking the button also shows the date field, through its toggled signal.
    m_specifique->setChecked(true);
    m_champ->setDateHeureQt(instant);
}

QDateTime TCadreChoixDate::dateChoisie() const { return m_champ->dateHeureQt(); }

// Returns days, or 0 for "now". By contrast, dateChoisie returns the field's content whichever
// button is checked, so callers test specifique() first.
TDateTime TCadreChoixDate::date() const { return specifique() ? m_champ->DateHeure() : 0.0; }

QString TCadreChoixDate::auPlusTot() const { return m_auPlusTot->text(); }

// ---------------------------------------------------------------- keypad

TPaveNumerique::TPaveNumerique(bool decimal, QWidget* parent) : QFrame(parent)
{
    auto* grille = new QGridLayout(this);
    grille->setSpacing(4);
    // Four keys to a row, from left to right. An empty text leaves its cell free, so without the
    // decimal key the last row holds only the 0.
    const QStringList touches{QStringLiteral("7"), QStringLiteral("8"),
                              QStringLiteral("9"), QStringLiteral("←"),
                              QStringLiteral("4"), QStringLiteral("5"),
                              QStringLiteral("6"), QStringLiteral("C"),
                              QStringLiteral("1"), QStringLiteral("2"),
                              QStringLiteral("3"), QStringLiteral("±"),
                              QStringLiteral("0"), decimal ? QStringLiteral(",") : QString()};
    for (int i = 0; i < touches.size(); ++i) {
        if (touches[i].isEmpty()) {
            continue;
        }
        auto* b = new QPushButton(touches[i], this);
        // A key must not take the focus, or pressing it would pull the focus out of the field
        // being typed in.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(64, kHauteurCible);
        Agrandit(b, 20);
        grille->addWidget(b, i / 4, i % 4);
        // The key's text is copied into the lambda because the list is local to this constructor.
        connect(b, &QPushButton::clicked, this, [this, t = touches[i]] { frappe(t); });
        m_touches << b;
    }
}

// Finds a key by its label; the comma on a whole-number pad gives null.
QPushButton* TPaveNumerique::touche(const QString& texte) const
{
    for (QPushButton* b : m_touches) {
        if (b->text() == texte) {
            return b;
        }
    }
    return nullptr;
}

// The first field registered is the target until another one gets the focus, so the pad works
// before the operator has touched a field.
void TPaveNumerique::ajouteCible(QLineEdit* champ)
{
    champ->installEventFilter(this);
    if (m_cible == nullptr) {
        m_cible = champ;
    }
}

bool TPaveNumerique::eventFilter(QObject* objet, QEvent* event)
{
    // The keys follow the focus among the registered fields. When the focus goes elsewhere the
    // last field stays the target. The event is passed on, so the field still handles it.
    if (event->type() == QEvent::FocusIn) {
        m_cible = qobject_cast<QLineEdit*>(objet);
    }
    return QFrame::eventFilter(objet, event);
}

// Works on the whole text: digits are added at the end and the arrow removes the last character,
// wherever the cursor stands. Without a target the key does nothing.
void TPaveNumerique::frappe(const QString& touche)
{
    if (m_cible == nullptr) {
        return;
    }
    QString t = m_cible->text();
    // The field's 0 is a placeholder the first digit replaces.
    if (touche == QStringLiteral("←")) {
        t.chop(1);
    } else if (touche == QStringLiteral("C")) {
        t.clear();
    } else if (touche == QStringLiteral("±")) {
        // Toggles the sign: "12" becomes "-12", then "12" again. On the placeholder it gives "-0",
        // which the branch below for that text handles.
        t = t.startsWith(QLatin1Char('-')) ? t.mid(1) : QStringLiteral("-") + t;
    } else if (t == QStringLiteral("0") && touche != QStringLiteral(",")) {
        // The comma is kept out of this branch and is appended instead, so that "0" becomes "0,"
        // and not ",".
        t = touche;
    } else if (t == QStringLiteral("-0")) {
        // After the sign was pressed on the placeholder, 5 gives "-5" rather than "-05".
        t = QStringLiteral("-") + touche;
    } else {
        t += touche;
    }
    m_cible->setText(t);
    // setText does not emit textEdited, so it is emitted here. The quantity and scrap dialogs rely
    // on it to recalculate the other field.
    Q_EMIT m_cible->textEdited(t);
}

// ---------------------------------------------------------------- dialogs

TDialogueDeclaration::TDialogueDeclaration(TFormModifManuel& modif, const QString& titre)
    : QDialog(&modif), m_modif(modif), m_corps(new QVBoxLayout(this)), m_info(new TCadreInfoMachine(this))
{
    setWindowTitle(titre);
    setModal(true);
    // The dialog is deleted once closed. Code that waits in an event loop, as chargeListe does,
    // must check that it still exists before touching a member.
    setAttribute(Qt::WA_DeleteOnClose);
    Agrandit(this);
    m_corps->addWidget(m_info);
    if (const auto* l = ligne()) {
        m_info->rafraichit(*l, m_modif.client().LibelleEtat(l->EtatPoste));
    }
    // The summary follows its line while the operator types: the figures he
    // declares against are the ones the line holds now.
    connect(&m_modif.client(), &TCustomSocketInterface::OnLigne, this, [this](scenarios::TInfoLigneKTR* l, bool) {
        if (l != nullptr && l->NPoste == m_modif.poste()) {
            m_info->rafraichit(*l, m_modif.client().LibelleEtat(l->EtatPoste));
        }
    });
    // The two buttons are created here but only placed by termine, so that what a subclass adds
    // comes between the summary and the buttons.
    m_valider = grandBouton(QStringLiteral("Valider"));
    m_annuler = grandBouton(QStringLiteral("Annuler"));
    m_valider->setDefault(true);
    connect(m_valider, &QPushButton::clicked, this, &TDialogueDeclaration::valider);
    connect(m_annuler, &QPushButton::clicked, this, &QDialog::reject);
}

QPushButton* TDialogueDeclaration::grandBouton(const QString& texte)
{
    auto* b = new QPushButton(texte, this);
    b->setMinimumSize(160, kHauteurCible);
    Agrandit(b, 18);
    return b;
}

// A subclass calls this after adding its own widgets: the stretch and the buttons go below
// whatever the layout holds at that moment.
void TDialogueDeclaration::termine()
{
    auto* bas = new QHBoxLayout;
    bas->addStretch();
    bas->addWidget(m_valider);
    bas->addWidget(m_annuler);
    m_corps->addStretch();
    m_corps->addLayout(bas);
}

// Optional: without this call there is no date frame, dateValide accepts and date() returns 0. The
// earliest date shown is the one known at opening, while dateValide checks against the line's last
// event at validation.
void TDialogueDeclaration::ajouteChoixDate(const QString& legende)
{
    const auto* l = ligne();
    m_choix = new TCadreChoixDate(legende, l != nullptr ? l->DernierEvtPoste : 0, m_modif.maintenant(), this);
    m_corps->addWidget(m_choix);
}

// Looked up at each call, for the window's current station, so it gives the line as it is now. It
// may be null and callers have to allow for that.
const scenarios::TInfoLigneKTR* TDialogueDeclaration::ligne() const { return m_modif.client().ligne(m_modif.poste()); }

// The scenario object is reached through the window and not kept by the dialog; prepare writes it
// and valider then sends what it holds.
plc::TUnScenario& TDialogueDeclaration::scenario() const { return m_modif.scenario(); }

void TDialogueDeclaration::erreur(const QString& texte) const { m_modif.erreur(texte); }

bool TDialogueDeclaration::question(const QString& texte) const { return m_modif.question(texte); }

bool TDialogueDeclaration::dateValide()
{
    // Only a specific date needs the check; "now" is sent as 0.
    if (m_choix == nullptr || !m_choix->specifique()) {
        return true;
    }
    const auto* l = ligne();
    // The current time and the last event are read again here, since both may have moved on since
    // the dialog opened.
    const QString refus =
        VerifieDateDeclaration(m_choix->dateChoisie(), m_modif.maintenant(), l != nullptr ? l->DernierEvtPoste : 0);
    if (!refus.isEmpty()) {
        erreur(refus);
        return false;
    }
    return true;
}

TDateTime TDialogueDeclaration::date() const { return m_choix != nullptr ? m_choix->date() : 0.0; }

// The path shared by all the declarations: backup check, line, the subclass's prepare, connection,
// then the send. On a refusal the dialog stays open with its input, so the operator can correct it
// or try again.
void TDialogueDeclaration::valider()
{
    TCustomSocketInterface& client = m_modif.client();
    if (client.SauvegardeEnCours()) {
        erreur(kSauvegarde);
        return;
    }
    const auto* l = ligne();
    if (l == nullptr) {
        return;
    }
    switch (prepare()) {
        case Issue::Refuse:
            return;
        case Issue::SansEnvoi:
            // Nothing changed, so nothing is sent. Closing through reject keeps accepted from
            // being emitted; otherwise the window would wait for an answer to a message that was
            // not sent.
            reject();
            return;
        case Issue::Envoie:
            break;
    }
    // A declaration the server never received must not look made.
    if (!client.connecte()) {
        QApplication::beep();
        erreur(QStringLiteral("La déclaration n'a pas été envoyée : le terminal n'est pas connecté au serveur."));
        return;
    }
    // A negative OF code is raised to 0 before it goes into the message.
    client.envoieEnregistrement("MODIF_SCENARIO_MANUEL",
                                MessageDeclaration(scenario(), l->NPoste, std::max(0, l->CodeOF)).encode());
    // Comes after the send because accepted makes the window start waiting for the server's
    // answer.
    accept();
}

// Start of an OF.
TFormDebutOF::TFormDebutOF(TFormModifManuel& modif)
    : TDialogueDeclaration(modif, QStringLiteral("Début d'OF")), m_avecOF(ligne() != nullptr && ligne()->CodeOF > 0)
{
    // Decided once, at construction. With an OF already on the line, the dialog only names it and
    // m_liste is not created; otherwise the operator chooses from the list. prepare follows the
    // same split.
    if (m_avecOF) {
        auto* l = new QLabel(QStringLiteral("OF à débuter : ") + ligne()->NumeroOF, this);
        Agrandit(l, 18);
        m_corps->addWidget(l);
    } else {
        m_corps->addWidget(new QLabel(QStringLiteral("Choix de l'OF à produire"), this));
        m_liste = new QListWidget(this);
        Agrandit(m_liste, 18);
        m_liste->setStyleSheet(QStringLiteral("QListWidget::item { min-height: 40px; }"));
        m_liste->setMinimumHeight(4 * 44);
        m_corps->addWidget(m_liste);
    }
    m_preparation = new QCheckBox(QStringLiteral("Mettre l'OF en préparation"), this);
    m_production = new QCheckBox(QStringLiteral("Mettre l'OF en production"), this);
    auto* choix = new QHBoxLayout;
    for (QCheckBox* c : {m_preparation, m_production}) {
        c->setMinimumHeight(kHauteurCible);
        c->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 28px; height: 28px; }"));
        choix->addWidget(c);
    }
    // One or the other, or neither.
    connect(m_preparation, &QCheckBox::toggled, this, [this](bool oui) {
        // Unchecking the other box triggers its handler with false, which does nothing, so the two
        // cannot call each other endlessly. An exclusive button group would not let both be
        // unchecked.
        if (oui) {
            m_production->setChecked(false);
        }
    });
    connect(m_production, &QCheckBox::toggled, this, [this](bool oui) {
        if (oui) {
            m_preparation->setChecked(false);
        }
    });
    m_production->setChecked(true);
    // Preparation is only offered for an OF taken from the list, not for one already on the line.
    m_preparation->setEnabled(!m_avecOF);
    m_corps->addLayout(choix);
    ajouteChoixDate(QStringLiteral("Date/heure début OF"));
    termine();
    if (m_liste != nullptr) {
        // Queued, so that the query starts from the event loop after the constructor has finished
        // and ouvre has opened the dialog.
        QMetaObject::invokeMethod(this, &TFormDebutOF::chargeListe, Qt::QueuedConnection);
    }
}

// Fills the list of OFs that can be started. The controls are disabled and m_chargement blocks
// reject during the query, and vivant is tested after the wait before any member is used. During a
// backup the list stays empty, and prepare then refuses for want of a choice.
void TFormDebutOF::chargeListe()
{
    TCustomSocketInterface& client = m_modif.client();
    if (client.SauvegardeEnCours()) {
        erreur(kSauvegarde);
        return;
    }
    const QList<QWidget*> attente{m_liste, m_preparation, m_production, m_valider, m_annuler};
    for (QWidget* w : attente) {
        w->setEnabled(false);
    }
    // The query waits in an event loop: the dialog may be closed meanwhile.
    QPointer<TFormDebutOF> vivant(this);
    m_chargement = true;
    try {
        const ResultatRequete r =
            client.requete(QStringLiteral("SELECT IOF, CHOF, CHOPERATION, IQTELANCEE, CHREFOUTIL, CHREFARTICLE, "
                                          "CHPARTIE FROM SP_LISTE_OF_SUIVANT(%1)")
                               .arg(m_modif.poste()));
        if (vivant == nullptr) {
            return;
        }
        const int iof = r.indexChamp(QStringLiteral("IOF"));
        const int of = r.indexChamp(QStringLiteral("CHOF"));
        const int qte = r.indexChamp(QStringLiteral("IQTELANCEE"));
        const int operation = r.indexChamp(QStringLiteral("CHOPERATION"));
        const int article = r.indexChamp(QStringLiteral("CHREFARTICLE"));
        // This is the one column whose absence is tested: with a negative index, each row counts
        // as a whole order without a tag.
        const int partie = r.indexChamp(QStringLiteral("CHPARTIE"));
        for (const QVariantList& v : r.lignes) {
            // A part of a split order has its order's number: shown with its
            // tag, and started by its key.
            const QString tag = partie >= 0 ? v.value(partie).toString().trimmed() : QString();
            const QString numero = v.value(of).toString().trimmed();
            auto* item = new QListWidgetItem(TexteOFSuivant(tag.isEmpty() ? numero : numero + u' ' + tag,
                                                            v.value(article).toString(), v.value(qte).toLongLong()));
            item->setData(Qt::UserRole, v.value(iof));
            // An entry carries two texts. For order 1234, tag A and key 57, the operator sees
            // "1234 A" in the list and in the question, while the server receives "#57". Without a
            // tag, both are the order number.
            item->setData(kRoleNumeroOF, tag.isEmpty() ? numero : numero + u' ' + tag);
            item->setData(kRoleCode, tag.isEmpty() ? numero : CodeDebutPartie(v.value(iof).toInt()));
            item->setData(kRoleOperation, v.value(operation).toString().trimmed().toInt());
            m_liste->addItem(item);
        }
        // The first OF is selected at once, so Valider has a choice to work with.
        if (m_liste->count() > 0) {
            m_liste->setCurrentRow(0);
        }
    } catch (const ErreurInterface& e) {
        if (vivant != nullptr) {
            // The client's own error text is preferred; the exception's message only serves when
            // that is empty.
            erreur(client.DerniereErreur.isEmpty() ? e.message() : client.DerniereErreur);
        }
    } catch (const std::exception& e) {
        if (vivant != nullptr) {
            erreur(QStringLiteral("Erreur avec le message : \n\r") + QString::fromUtf8(e.what()));
        }
    }
    // Tested again, because events may also have run while an error was being shown.
    if (vivant == nullptr) {
        return;
    }
    m_chargement = false;
    // The preparation box can be enabled here without looking at m_avecOF, because the list is
    // only loaded when the line has no OF.
    for (QWidget* w : attente) {
        w->setEnabled(true);
    }
}

// Annuler, Escape and closing the dialog all end up here. Ignoring them during the load keeps the
// dialog from being deleted under its waiting query.
void TFormDebutOF::reject()
{
    if (!m_chargement) {
        TDialogueDeclaration::reject();
    }
}

// Neither box checked gives SansPrecision. The preparation box counts only while it is enabled.
int TFormDebutOF::etatDemande() const
{
    if (m_preparation->isChecked() && m_preparation->isEnabled()) {
        return declaration::EnPreparation;
    }
    return m_production->isChecked() ? declaration::EnProduction : declaration::SansPrecision;
}

TDialogueDeclaration::Issue TFormDebutOF::prepare()
{
    if (m_avecOF) {
        if (!dateValide()) {
            return Issue::Refuse;
        }
        // The OF is already on the line, so its start is sent as a change of state: 4000 with the
        // production box checked, 4001 without. No OF number goes with it.
        PrepareEtatMachine(scenario(), etatDemande(), date());
        return Issue::Envoie;
    }
    if (m_liste->currentItem() == nullptr) {
        erreur(QStringLiteral("Il faut choisir un OF à débuter"));
        return Issue::Refuse;
    }
    if (!dateValide()) {
        return Issue::Refuse;
    }
    const QListWidgetItem* choisi = m_liste->currentItem();
    const QString of = choisi->data(kRoleNumeroOF).toString();
    // Asked last, when the choice and the date have passed, so that a confirmed start is not
    // refused afterwards by this method.
    if (!question(QStringLiteral("Démarrer l'OF %1 sur le poste %2 ?").arg(of, ligne()->NomPoste))) {
        return Issue::Refuse;
    }
    PrepareDebutOF(scenario(), choisi->data(kRoleCode).toString(), choisi->data(kRoleOperation).toInt(), etatDemande(),
                   date());
    return Issue::Envoie;
}

// End of the OF.
TFormFinOF::TFormFinOF(TFormModifManuel& modif) : TDialogueDeclaration(modif, QStringLiteral("Fin d'OF"))
{
    auto* attention =
        new QLabel(QStringLiteral("ATTENTION : avant de clore un OF, pensez à déclarer les quantités produites"), this);
    attention->setWordWrap(true);
    attention->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Agrandit(attention, 18);
    m_corps->addWidget(attention);
    ajouteChoixDate(QStringLiteral("Date/heure fin OF"));
    termine();
}

// Only the date can refuse here; the reminder about quantities is shown but not enforced.
TDialogueDeclaration::Issue TFormFinOF::prepare()
{
    if (!dateValide()) {
        return Issue::Refuse;
    }
    PrepareFinOF(scenario(), date());
    return Issue::Envoie;
}

// Machine state.
TFormEtatMachine::TFormEtatMachine(TFormModifManuel& modif)
    : TDialogueDeclaration(modif, QStringLiteral("Changement état machine")), m_etats(new QButtonGroup(this))
{
    auto* groupe = new QGroupBox(QStringLiteral("Nouvel état souhaité"), this);
    auto* grille = new QGridLayout(groupe);
    grille->setVerticalSpacing(6);
    const auto* l = ligne();
    const int actuel = l != nullptr ? l->EtatPoste : 0;
    const int etatOF = l != nullptr ? l->EtatOF : 0;
    int rangee = 0;
    int colonne = 0;
    int famille = -1;
    // Only the states reachable from the line's state and its OF's state at opening get a button.
    // They come in the client's order, so a family stays in one block only if its codes follow
    // each other in that list.
    for (const liaison::EtatPosteLien& e : m_modif.client().etats()) {
        if (!EtatPermis(e.Code, actuel, etatOF)) {
            continue;
        }
        // The family is the thousands of the code: 3000 is in 3, 4000 and 4001 are in 4. Below,
        // the row moves on only when it is half filled; after a second button, rangee has already
        // been advanced.
        if (famille >= 0 && e.Code / 1000 != famille) {
            // A new family starts a new row under a line.
            rangee += colonne > 0 ? 1 : 0;
            auto* trait = new QFrame(groupe);
            trait->setFrameShape(QFrame::HLine);
            trait->setFrameShadow(QFrame::Sunken);
            grille->addWidget(trait, rangee++, 0, 1, 2);
            colonne = 0;
        }
        famille = e.Code / 1000;
        auto* b = new QPushButton(e.Libelle, groupe);
        b->setCheckable(true);
        b->setMinimumSize(260, kHauteurCible);
        b->setProperty("code", e.Code);
        b->setChecked(e.Code == actuel);
        // The state code serves as the button's id in the group, so checkedId and boutonEtat work
        // directly with codes.
        m_etats->addButton(b, e.Code);
        grille->addWidget(b, rangee, colonne);
        if (++colonne == 2) {
            colonne = 0;
            ++rangee;
        }
    }
    // The chosen state must be seen from a step back.
    groupe->setStyleSheet(
        QStringLiteral("QPushButton:checked { background-color: #1f4e8c; color: white; "
                       "font-weight: bold; border: 2px solid #0b2a52; }"));
    m_corps->addWidget(groupe);
    ajouteChoixDate(QStringLiteral("Date/heure changement état"));
    termine();
}

QList<QPushButton*> TFormEtatMachine::boutonsEtats() const
{
    QList<QPushButton*> r;
    for (QAbstractButton* b : m_etats->buttons()) {
        r << qobject_cast<QPushButton*>(b);
    }
    return r;
}

// Null for a state that was not offered.
QPushButton* TFormEtatMachine::boutonEtat(int code) const { return qobject_cast<QPushButton*>(m_etats->button(code)); }

TDialogueDeclaration::Issue TFormEtatMachine::prepare()
{
    if (!dateValide()) {
        return Issue::Refuse;
    }
    const int code = m_etats->checkedId();
    // checkedId is -1 when no button is checked. This happens when the current state is not among
    // those offered and the operator has picked none.
    if (code < 0) {
        erreur(QStringLiteral("Sélectionnez un état dans la liste"));
        return Issue::Refuse;
    }
    // Compared with the line's present state, not the one at opening: a state reached in the
    // meantime need not be declared.
    if (ligne() != nullptr && code == ligne()->EtatPoste) {
        return Issue::SansEnvoi;
    }
    PrepareEtatMachine(scenario(), code, date());
    return Issue::Envoie;
}

// Quantity and scrap.
TDialogueAjout::TDialogueAjout(TFormModifManuel& modif, const Textes& textes,
                               std::function<int(const scenarios::TInfoLigneKTR&)> valeur, bool cartons)
    : TDialogueDeclaration(modif, textes.titre), m_textes(textes), m_valeur(std::move(valeur))
{
    // The OF at opening is kept because the figures typed belong to it: line updates for another
    // OF are ignored, and prepare refuses to send.
    m_of = ligne() != nullptr ? ligne()->CodeOF : 0;
    // A negative count is taken as 0, here, at each line update and in prepare alike.
    m_depart = ligne() != nullptr ? std::max(0, m_valeur(*ligne())) : 0;
    auto* milieu = new QHBoxLayout;
    auto* grille = new QGridLayout;
    m_ajout = new QLineEdit(QStringLiteral("0"), this);
    m_total = new QLineEdit(QString::number(m_depart), this);
    for (QLineEdit* e : {m_ajout, m_total}) {
        e->setMinimumHeight(kHauteurCible);
        Agrandit(e, 22);
        e->setAlignment(Qt::AlignRight);
    }
    grille->addWidget(new QLabel(textes.ajout, this), 0, 0);
    grille->addWidget(m_ajout, 0, 1);
    grille->addWidget(new QLabel(QStringLiteral("Total :"), this), 1, 0);
    grille->addWidget(m_total, 1, 1);
    const auto* l = ligne();
    // The carton labels exist only when the subclass asks for them and the article is counted in
    // pieces. Otherwise their pointers stay null, and cartons() returns at once.
    if (cartons && l != nullptr && ArticleEnPieces(l->RefArticle)) {
        m_cartonsAjout = new QLabel(TexteCartons(0, l->NbPieceCarton), this);
        // The total starts with the line's own carton count. An edit or a line update then
        // replaces it with a figure calculated from the total in pieces.
        m_cartonsTotal =
            new QLabel(l->NbPieceCarton <= 0 ? QStringLiteral("?") : FormatQuantiteSignee(l->CartonReel), this);
        grille->addWidget(new QLabel(QStringLiteral("Ajout cartons :"), this), 2, 0);
        grille->addWidget(m_cartonsAjout, 2, 1);
        grille->addWidget(new QLabel(QStringLiteral("Total cartons :"), this), 3, 0);
        grille->addWidget(m_cartonsTotal, 3, 1);
    }
    grille->setRowStretch(4, 1);
    milieu->addLayout(grille, 1);
    m_pave = new TPaveNumerique(false, this);
    // Registered first, so the keys go to the addition until the total gets the focus.
    m_pave->ajouteCible(m_ajout);
    m_pave->ajouteCible(m_total);
    milieu->addWidget(m_pave);
    m_corps->addLayout(milieu);
    ajouteChoixDate(QStringLiteral("Date/heure déclaration"));
    termine();
    // textEdited is not emitted by setText, so a slot can write the other field without triggering
    // that field's slot in return.
    connect(m_ajout, &QLineEdit::textEdited, this, &TDialogueAjout::ajoutModifie);
    connect(m_total, &QLineEdit::textEdited, this, &TDialogueAjout::totalModifie);
    // What is sent is the addition: the total shown moves with the line's count.
    connect(&modif.client(), &TCustomSocketInterface::OnLigne, this, [this](scenarios::TInfoLigneKTR* l, bool) {
        if (l != nullptr && l->NPoste == m_modif.poste() && l->CodeOF == m_of) {
            // With 100 on the line and 20 added, the total shows 120. If the line moves to 105,
            // the total becomes 125. If the operator was typing the total, 120 stays and the
            // addition becomes 15.
            m_depart = std::max(0, m_valeur(*l));
            // The field being typed in stays as typed; the other one follows.
            if (m_pave->cible() == m_total) {
                totalModifie();
            } else {
                ajoutModifie();
            }
        }
    });
}

// Total from addition: 100 on the line and 20 typed give 120. A text that is not a whole number
// leaves the total as it was, but the carton labels are still refreshed.
void TDialogueAjout::ajoutModifie()
{
    if (const auto a = LitEntier(m_ajout->text())) {
        m_total->setText(QString::number(m_depart + *a));
    }
    cartons();
}

// Addition from total: 100 on the line and 80 typed give -20, a withdrawal.
void TDialogueAjout::totalModifie()
{
    if (const auto t = LitEntier(m_total->text())) {
        m_ajout->setText(QString::number(*t - m_depart));
    }
    cartons();
}

void TDialogueAjout::cartons()
{
    const auto* l = ligne();
    if (m_cartonsAjout == nullptr || l == nullptr) {
        return;
    }
    const auto a = LitEntier(m_ajout->text());
    const auto t = LitEntier(m_total->text());
    // An entry that cannot be read shows "?", as TexteCartons does for an unknown number of pieces
    // per carton.
    m_cartonsAjout->setText(a ? TexteCartons(*a, l->NbPieceCarton) : QStringLiteral("?"));
    m_cartonsTotal->setText(t ? TexteCartons(*t, l->NbPieceCarton) : QStringLiteral("?"));
}

// Only the addition is taken from the input. The total field must be readable, but its value is
// not used: the total sent is worked out again from the line's present count.
TDialogueDeclaration::Issue TDialogueAjout::prepare()
{
    const QString saisie = m_ajout->text().trimmed();
    // An empty addition counts as 0 and not as an invalid number, so ControleTotal judges it like
    // a typed 0.
    const auto ajout = saisie.isEmpty() ? std::optional<qint64>(0) : LitEntier(saisie);
    if (!ajout) {
        erreur(TexteEntierInvalide(saisie));
        return Issue::Refuse;
    }
    if (!LitEntier(m_total->text())) {
        erreur(TexteEntierInvalide(m_total->text()));
        return Issue::Refuse;
    }
    // The declaration adds to what the line holds now: pieces counted while the
    // dialog was open are kept. Another OF on the line meanwhile: nothing is sent.
    const auto* l = ligne();
    if (l->CodeOF != m_of) {
        erreur(QStringLiteral("L'OF de la ligne a changé pendant la saisie : déclaration non envoyée."));
        return Issue::Refuse;
    }
    const qint64 base = std::max<qint64>(0, m_valeur(*l));
    // Added in 64 bits: 2147483000 + 1000 gives 2147484000, which reaches ControleTotal intact and
    // can be compared with kTotalMax, where a 32-bit sum would overflow.
    const qint64 total = base + *ajout;
    switch (ControleTotal(*ajout, total)) {
        case ControleAjout::TotalNegatif:
            erreur(m_textes.totalNegatif);
            return Issue::Refuse;
        case ControleAjout::AjoutNul:
            erreur(m_textes.ajoutNul);
            return Issue::Refuse;
        case ControleAjout::TropGrand:
            erreur(m_textes.tropGrand);
            return Issue::Refuse;
        case ControleAjout::Suppression:
            // This is the one result that the operator may override; on a yes, the remaining
            // checks go on.
            if (!question(m_textes.suppression)) {
                return Issue::Refuse;
            }
            break;
        case ControleAjout::Ok:
            break;
    }
    if (!dateValide()) {
        return Issue::Refuse;
    }
    // The casts keep the values: a negative or too large total has already returned above, and
    // base is an int count raised to at least 0.
    ecrit(static_cast<quint32>(total), static_cast<quint32>(base));
    return Issue::Envoie;
}

namespace {

TDialogueAjout::Textes TextesQuantite(const scenarios::TInfoLigneKTR* l)
{
    // Without a line, the wording for pieces is used. Only the addition's caption depends on the
    // article; the messages are the same for both units.
    const bool pieces = l == nullptr || ArticleEnPieces(l->RefArticle);
    return {QStringLiteral("Déclaration quantité"),
            pieces ? QStringLiteral("Ajout pièces bonnes :") : QStringLiteral("Ajout kgs fabriqués :"),
            QStringLiteral("Le nombre total de pièces doit être positif"),
            QStringLiteral("Vous devez indiquer un nombre de pièce"),
            QStringLiteral("Le nombre total de pièces ne peut pas dépasser %1").arg(FormatQuantite(kTotalMax)),
            QStringLiteral("ATTENTION : Supprimer une partie de la déclaration ?")};
}

TDialogueAjout::Textes TextesRebut()
{
    return {QStringLiteral("Déclaration rebuts"),
            QStringLiteral("Ajout rebut"),
            QStringLiteral("Le nombre total de carton rebut doit être positif"),
            QStringLiteral("Vous devez indiquer un nombre de rebut"),
            QStringLiteral("Le nombre total de rebut ne peut pas dépasser %1").arg(FormatQuantite(kTotalMax)),
            QStringLiteral("ATTENTION : Supprimer des rebuts ?")};
}

}  // namespace

// The declaration works on QteProduite. The function is kept and called on the current record, so
// the dialog follows the count as it moves; the last argument asks for the carton labels.
TFormModifQteProd::TFormModifQteProd(TFormModifManuel& modif)
    : TDialogueAjout(
          modif, TextesQuantite(modif.client().ligne(modif.poste())),
          [](const scenarios::TInfoLigneKTR& l) { return l.QteProduite; }, true)
{
}

// The count that the addition was based on is sent along with the new total.
void TFormModifQteProd::ecrit(quint32 total, quint32 base) { PrepareQuantite(scenario(), total, base, date()); }

// The count here is Rebut alone, without the RebutManuel that the information window adds to it.
TFormModifRebut::TFormModifRebut(TFormModifManuel& modif)
    : TDialogueAjout(
          modif, TextesRebut(), [](const scenarios::TInfoLigneKTR& l) { return l.Rebut; }, false)
{
}

// Unlike a quantity, scrap is written as a total only, so the base is not used.
void TFormModifRebut::ecrit(quint32 total, quint32 /*base*/) { PrepareRebut(scenario(), total, date()); }

// People.
TFormModifPersonnel::TFormModifPersonnel(TFormModifManuel& modif)
    : TDialogueDeclaration(modif, QStringLiteral("Déclaration cartons"))
{
    auto* milieu = new QHBoxLayout;
    auto* grille = new QGridLayout;
    const auto* l = ligne();
    const double actuel = l != nullptr ? l->NbPersonneReel : 0;
    // The French locale writes a decimal comma, which LitDecimal accepts, so the prefilled number
    // can be validated as it stands: 2.5 appears as "2,5".
    auto* actuelLabel = new QLabel(QLocale(QLocale::French).toString(actuel, 'g', 4), this);
    Agrandit(actuelLabel, 22);
    m_nombre = new QLineEdit(QLocale(QLocale::French).toString(actuel, 'g', 4), this);
    m_nombre->setMinimumHeight(kHauteurCible);
    Agrandit(m_nombre, 22);
    m_nombre->setAlignment(Qt::AlignRight);
    grille->addWidget(new QLabel(QStringLiteral("Nb personne (actuel) :"), this), 0, 0);
    grille->addWidget(actuelLabel, 0, 1);
    grille->addWidget(new QLabel(QStringLiteral("Nb personne"), this), 1, 0);
    grille->addWidget(m_nombre, 1, 1);
    grille->setRowStretch(2, 1);
    milieu->addLayout(grille, 1);
    auto* pave = new TPaveNumerique(true, this);
    pave->ajouteCible(m_nombre);
    milieu->addWidget(pave);
    m_corps->addLayout(milieu);
    // No date frame is added, as PreparePersonnes takes no date.
    termine();
}

TDialogueDeclaration::Issue TFormModifPersonnel::prepare()
{
    const auto nombre = LitDecimal(m_nombre->text());
    if (!nombre) {
        erreur(QStringLiteral("« %1 » n'est pas un nombre").arg(m_nombre->text().trimmed()));
        return Issue::Refuse;
    }
    if (*nombre < 0) {
        erreur(QStringLiteral("Le nombre total de personne doit être positif"));
        return Issue::Refuse;
    }
    // An unchanged number closes the dialog without a message. Compared with the line as it is
    // now, not with the number shown at opening.
    if (ligne() != nullptr && *nombre == ligne()->NbPersonneReel) {
        return Issue::SansEnvoi;
    }
    // 2.5 people become divisor 10 and value 25, and 30 become divisor 1 and value 30. 30.5 would
    // need 305 tenths, which does not fit the byte, and is refused.
    const auto code = CodeNombrePersonnes(*nombre);
    if (!code) {
        erreur(QStringLiteral("Le nombre de personne ne peut pas dépasser 255 (25,5 avec une décimale)"));
        return Issue::Refuse;
    }
    PreparePersonnes(scenario(), *code);
    return Issue::Envoie;
}

// ---------------------------------------------------------------- the window

TFormModifManuel::TFormModifManuel(TCustomSocketInterface& client, QWidget* parent)
    : QDialog(parent), m_client(client), m_titre(new QLabel(this)), m_resultat(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Modification OF"));
    setModal(false);
    // The dialogs show their errors and questions through these two members, so replacing the
    // functions is enough to do without message boxes.
    erreur = [](const QString& texte) { MessageErreur(texte); };
    question = [](const QString& texte) { return Confirmation(texte); };
    Agrandit(this);
    auto* principal = new QVBoxLayout(this);
    Agrandit(m_titre, 22);
    m_titre->setStyleSheet(QStringLiteral("font-weight: bold;"));
    principal->addWidget(m_titre);

    struct Def {
        Action action;
        const char* texte;
        const char* explication;
    };
    const Def defs[] = {
        {DebutOF, "Débuter un OF", "Démarrer l'OF suivant sur la machine, ou passer l'OF en préparation en production"},
        {FinOF, "Fin d'OF", "Clore l'OF en cours sur la machine"},
        {Production, "Déclaration prod", "Ajouter ou retirer des pièces bonnes"},
        {Rebut, "Rebuts", "Ajouter ou retirer des rebuts"},
        {Personnes, "Nombre de personne", "Changer le nombre de personnes sur la ligne"},
        {Etat, "Etat machine", "Changer l'état de la machine (arrêt, panne, production...)"},
    };
    auto* grille = new QGridLayout;
    int rangee = 0;
    for (const Def& d : defs) {
        auto* b = new QPushButton(QString::fromUtf8(d.texte), this);
        b->setMinimumSize(260, 56);
        Agrandit(b, 20);
        auto* explication = new QLabel(QString::fromUtf8(d.explication), this);
        explication->setWordWrap(true);
        grille->addWidget(b, rangee, 0);
        grille->addWidget(explication, rangee, 1);
        ++rangee;
        // Indexed by action and not by position on screen, so the table above can be reordered
        // without disturbing recalcule.
        m_boutons[d.action] = b;
        // The action is copied into the lambda because the table is local to this constructor.
        connect(b, &QPushButton::clicked, this, [this, a = d.action] { ouvre(a); });
    }
    grille->setColumnStretch(1, 1);
    principal->addLayout(grille);

    Agrandit(m_resultat, 18);
    m_resultat->setWordWrap(true);
    principal->addWidget(m_resultat);
    principal->addStretch();
    auto* bas = new QHBoxLayout;
    const auto bouton = [&](const QString& texte, const QString& bulle) {
        auto* b = new QPushButton(texte, this);
        b->setToolTip(bulle);
        b->setMinimumSize(120, kHauteurCible);
        Agrandit(b, 18);
        bas->addWidget(b);
        return b;
    };
    auto* avant = bouton(QStringLiteral("<<"), QStringLiteral("Visualiser l'OF du poste précédent"));
    auto* apres = bouton(QStringLiteral(">>"), QStringLiteral("Visualiser l'OF du poste suivant"));
    bas->addStretch();
    auto* fermer = bouton(QStringLiteral("Fermer"), QString());
    principal->addLayout(bas);
    connect(avant, &QPushButton::clicked, this, &TFormModifManuel::precedent);
    connect(apres, &QPushButton::clicked, this, &TFormModifManuel::suivant);
    connect(fermer, &QPushButton::clicked, this, &QDialog::close);

    m_attente.setSingleShot(true);
    m_attente.setInterval(kAttenteResultatMs);
    // If no answer ends the wait, the timer does, and recalcule gives back the buttons that the
    // line permits.
    connect(&m_attente, &QTimer::timeout, this, &TFormModifManuel::recalcule);
    connect(&m_client, &TCustomSocketInterface::OnResultatScenario, this, &TFormModifManuel::resultat);
    connect(&m_client, &TCustomSocketInterface::OnLigne, this, [this](scenarios::TInfoLigneKTR* l, bool) {
        // During a wait, a line update must not reach recalcule, which would stop the timer and
        // turn the buttons on before the answer. A hidden window is brought up to date by montre.
        if (l->NPoste == m_poste && isVisible() && !m_attente.isActive()) {
            recalcule();
        }
    });
}

// Returns false during a backup, leaving the station and the window as they were. Moving to
// another line does not cancel a running wait: only the title changes, and the waiting text stays.
bool TFormModifManuel::montre(int poste)
{
    if (m_client.SauvegardeEnCours()) {
        erreur(kSauvegarde);
        return false;
    }
    m_poste = poste;
    if (m_attente.isActive()) {
        // A declaration awaits its answer: the buttons stay off until it comes.
        afficheTitre();
    } else {
        m_resultat->clear();
        recalcule();
    }
    show();
    raise();
    return true;
}

void TFormModifManuel::recalcule()
{
    // Recalculating always ends the wait, whether it is called for an answer, for the timeout or
    // for a new line.
    m_attente.stop();
    const scenarios::TInfoLigneKTR* l = m_client.ligne(m_poste);
    if (l == nullptr) {
        for (QPushButton* b : m_boutons) {
            b->setEnabled(false);
        }
        return;
    }
    afficheTitre();
    const BoutonsModif b = BoutonsPermis(*l);
    m_boutons[FinOF]->setEnabled(b.finOF);
    m_boutons[DebutOF]->setEnabled(b.debutOF);
    m_boutons[Production]->setEnabled(b.production);
    m_boutons[Rebut]->setEnabled(b.rebut);
    m_boutons[Personnes]->setEnabled(b.personnes);
    m_boutons[Etat]->setEnabled(b.etat);
}

void TFormModifManuel::afficheTitre()
{
    if (const scenarios::TInfoLigneKTR* l = m_client.ligne(m_poste)) {
        m_titre->setText(l->NomPoste + QStringLiteral("   -   OF : ") +
                         (l->CodeOF > 0 ? l->NumeroOF : QStringLiteral("aucun")));
    }
}

// One dialog at a time: while one is open, it is returned and the requested action is ignored.
// Without a line record, no dialog is created.
TDialogueDeclaration* TFormModifManuel::ouvre(Action action)
{
    if (m_dialogue != nullptr || m_client.ligne(m_poste) == nullptr) {
        return m_dialogue;
    }
    TDialogueDeclaration* d = nullptr;
    switch (action) {
        case FinOF:
            d = new TFormFinOF(*this);
            break;
        case DebutOF:
            d = new TFormDebutOF(*this);
            break;
        case Production:
            d = new TFormModifQteProd(*this);
            break;
        case Rebut:
            d = new TFormModifRebut(*this);
            break;
        case Personnes:
            d = new TFormModifPersonnel(*this);
            break;
        case Etat:
        // NbActions is only the number of actions; sharing this case leaves no enumerator for
        // which d would stay null.
        case NbActions:
            d = new TFormEtatMachine(*this);
            break;
    }
    m_dialogue = d;
    connect(d, &QDialog::accepted, this, &TFormModifManuel::declarationEnvoyee);
    // An optional hook that receives the dialog fully built but not yet open.
    if (surDialogue) {
        surDialogue(d);
    }
    // open returns at once instead of waiting for the operator, so the outcome comes through the
    // accepted signal connected above.
    d->open();
    return d;
}

void TFormModifManuel::declarationEnvoyee()
{
    for (QPushButton* b : m_boutons) {
        b->setEnabled(false);
    }
    // Removes the green or red left by an earlier answer.
    m_resultat->setStyleSheet(QString());
    // Kept apart from m_poste, which changes when the operator moves to another line before the
    // answer comes.
    m_posteDeclaration = m_poste;
    m_resultat->setText(QStringLiteral("Déclaration envoyée, attente de la réponse du serveur..."));
    // From here on, the active timer is what marks a wait; montre, resultat and the line updates
    // all test it.
    m_attente.start();
}

void TFormModifManuel::resultat(bool ok, const QString& texte)
{
    // An answer that arrives while the window is hidden is not written into it.
    if (!isVisible()) {
        return;
    }
    m_resultat->setStyleSheet(ok ? QStringLiteral("color: darkgreen;") : QStringLiteral("color: red;"));
    // The answer may come for a line the operator has left meanwhile.
    const scenarios::TInfoLigneKTR* l = m_client.ligne(m_posteDeclaration);
    // The line's name is put in front only when the answer concerns another line than the one
    // displayed.
    m_resultat->setText(m_posteDeclaration != m_poste && l != nullptr ? l->NomPoste + QStringLiteral(" : ") + texte
                                                                      : texte);
    // When the wait is already over, an answer changes only the text: the buttons were
    // recalculated when the wait ended.
    if (ok && m_attente.isActive()) {
        recalcule();
    }
}

QString TFormModifManuel::dernierResultat() const { return m_resultat->text(); }

void TFormModifManuel::precedent()
{
    // Follows the same row order as the information window. montre applies its backup check to
    // this move as well.
    const int p = PosteVoisin(m_client, m_poste, -1);
    if (p >= 0) {
        montre(p);
    }
}

void TFormModifManuel::suivant()
{
    const int p = PosteVoisin(m_client, m_poste, 1);
    if (p >= 0) {
        montre(p);
    }
}

}  // namespace velt::terminal
