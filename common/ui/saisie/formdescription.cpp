/*
 * Builds a whole data window from a description: the dataset's statements, a list page, a form
 * page with bound controls, a navigator bar and a bottom strip. The constructor creates the
 * dataset, then the navigator that drives it, then the widgets that refer to both, and finally
 * connects the navigator's signals to the checks and the display. Look-up lists hold little more
 * than the current record's label until they are opened, and database alerts make them and the
 * list follow changes. Hiding the window closes the dataset unless a record is being typed, and
 * showing it again returns to the same key.
 */
#include "ui/saisie/formdescription.h"

#include "db/dataset.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "saisie/droits.h"
#include "saisie/gestion.h"
#include "ui/couleurs.h"
#include "ui/saisie/barregestion.h"
#include "ui/saisie/controles.h"
#include "ui/saisie/grilleplus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velt::saisie {

namespace {

// What follows "ORDER BY" in a statement (the grid's sort), empty without one.
QString ordreDe(const QString& sql)
{
    // Takes the last occurrence, so an ORDER BY inside an earlier subquery is passed over. The 8
    // is the length of the words themselves: "SELECT A FROM T ORDER BY A DESC" gives "A DESC".
    const qsizetype i = sql.lastIndexOf(QLatin1String("ORDER BY"), -1, Qt::CaseInsensitive);
    return i < 0 ? QString() : sql.mid(i + 8).trimmed();
}

// The label of one key of a look-up, read alone (the look-up's statement
// as a derived table).
QString litLibelle(db::Connexion& connexion, const QString& sql, const QVariant& cle)
{
    db::Transaction transaction(connexion);
    // The derived table renames the columns, so the look-up's statement may call them anything but
    // must return exactly two, the key first and the label second.
    db::Requete requete(
        transaction, QStringLiteral("SELECT FIRST 1 L.LIBELLE FROM (%1) L (CLE, LIBELLE) WHERE L.CLE = :CLE").arg(sql));
    requete.parametre(QStringLiteral("CLE"), cle);
    requete.execute();
    // A key without a row in the look-up shows as its own number rather than as nothing.
    const QString libelle = requete.suivant() ? requete.valeur(0).toString().trimmed() : cle.toString();
    requete.libere();
    transaction.valide();
    return libelle;
}

QString libelleSansDeuxPoints(const QString& libelle)
{
    QString t = libelle;
    if (t.endsWith(u':')) {
        t.chop(1);
    }
    return t.trimmed();
}

}  // namespace

// Reads the whole look-up in a short transaction of its own. Column 0 is the key, stored as a
// 64-bit integer so that findData can match it against values converted the same way; column 1 is
// the label.
QList<QPair<QVariant, QString>> LitLignesRecherche(db::Connexion& connexion, const QString& sql)
{
    QList<QPair<QVariant, QString>> lignes;
    db::Transaction transaction(connexion);
    db::Requete requete(transaction, sql);
    requete.execute();
    while (requete.suivant()) {
        lignes.append({requete.valeur(0).toLongLong(), requete.valeur(1).toString().trimmed()});
    }
    requete.libere();
    transaction.valide();
    return lignes;
}

TListeRecherche::TListeRecherche(std::function<Lignes()> lignes, std::function<QString(const QVariant&)> libelle,
                                 bool vide, QWidget* parent)
    : QComboBox(parent), m_lignes(std::move(lignes)), m_libelle(std::move(libelle)), m_vide(vide)
{
    // Sized without measuring every row, which a long list would make slow.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(24);
}

void TListeRecherche::charge()
{
    // The chosen key is remembered across the rebuild, and signals are blocked so that emptying
    // and refilling do not pass for a choice by the user.
    const QVariant valeur = currentData();
    QSignalBlocker bloque(this);
    clear();
    if (m_vide) {
        addItem(QString(), QVariant());  // an optional look-up may be emptied
    }
    for (const auto& [cle, libelle] : m_lignes()) {
        addItem(libelle, cle);
    }
    m_chargee = true;
    // A key that has left the table gives -1 from findData, so nothing is selected. Without a
    // previous key, the empty row is chosen if there is one.
    setCurrentIndex(valeur.isNull() ? (m_vide ? 0 : -1) : findData(valeur));
}

// The rows stay visible and usable; only the flag falls, so the next opening of the list reads
// them again.
void TListeRecherche::perime() { m_chargee = false; }

void TListeRecherche::setLignes(std::function<Lignes()> lignes)
{
    m_lignes = std::move(lignes);
    perime();
}

// Makes sure the current value can be shown without reading the whole look-up: the list is reduced
// to that single row. If it holds key 12 and the record has 15, it ends with 15 alone. A loaded
// list is left as it is, even when the key is not in it.
void TListeRecherche::assure(const QVariant& valeur)
{
    if (m_chargee || valeur.isNull() || findData(valeur.toLongLong()) >= 0) {
        return;
    }
    QSignalBlocker bloque(this);
    clear();
    addItem(m_libelle ? m_libelle(valeur) : valeur.toString(), valeur.toLongLong());
}

void TListeRecherche::showPopup()
{
    // The full read is put off until the user opens the list. If it fails, the message goes to
    // surErreur and the popup stays shut; the flag is still false, so the next opening tries
    // again.
    if (!m_chargee) {
        try {
            charge();
        } catch (const db::ErreurBase& e) {
            if (surErreur) {
                surErreur(e.message());
            }
            return;
        }
    }
    QComboBox::showPopup();
}

TFormDescription::TFormDescription(TParametres& parametres, DescriptionFenetre description, Services services,
                                   QWidget* parent)
    : TFormBase(parametres, description.nom, parent),
      m_description(std::move(description)),
      m_services(std::move(services))
{
    setWindowTitle(m_description.titre);
    m_dataset = std::make_unique<db::DataSet>();
    m_dataset->setObjectName(m_description.nom);
    m_dataset->setConnexion(m_services.connexion);
    decritDataset();
    m_gestion = std::make_unique<TDBGestion2>(*m_services.interface);
    m_gestion->setDataSet(m_dataset.get());
    // The window asks its own question, after checking what still uses the record.
    m_gestion->setConfirmerSuppression(false);
    // The widgets take references to the navigator, which must therefore exist already; the grid
    // is created in here, so it can be registered only afterwards.
    construit();
    ajouteGestion(m_gestion.get());
    ajouteGrille(m_grille);
    // The answer travels by reference: a refusal given by an earlier handler is kept, and the
    // checks here are then skipped.
    connect(m_gestion.get(), &TDBGestion2::AvantValidation, this, [this](bool& accepte) {
        if (accepte) {
            accepte = avantValidation();
        }
    });
    connect(m_gestion.get(), &TDBGestion2::AvantSuppression, this, [this](bool& accepte) {
        if (accepte) {
            accepte = avantSuppression();
        }
    });
    // Fills the new record with the defaults of its columns. The colour swatches are not bound to
    // the dataset, so they are painted again by hand.
    connect(m_gestion.get(), &TDBGestion2::OnClickAjouter, this, [this] {
        for (const ColonneFenetre& c : m_description.colonnes) {
            if (c.defaut.isValid()) {
                m_dataset->setValeur(c.champ, c.defaut);
            }
        }
        afficheCouleurs();
    });
    connect(m_gestion.get(), &TDBGestion2::OnClickValider, this, [this] { apresEcriture(); });
    connect(m_gestion.get(), &TDBGestion2::ApresErreur, this, [this] {
        // The write did not go through, so no echo is to be expected; leaving the flag up would
        // swallow the next alert from another station.
        m_echoAttendu = false;
        // A key taken for a write that failed may be the cause (another station
        // took it): the next attempt takes a new one, the planner's typing stays.
        if (m_cleGeneree && m_dataset->State() == db::DataSet::Etat::Insertion) {
            const ColonneFenetre& cle = m_description.colonneCle();
            m_dataset->setValeur(cle.champ, cle.defaut.isValid() ? cle.defaut : QVariant());
            m_liaison->reaffiche();
        }
        m_cleGeneree = false;
    });
    connect(m_gestion.get(), &TDBGestion2::OnChangeElement, this, [this] {
        assureRecherches();
        positionChange();
        afficheCouleurs();
        actualiseSauts();
        // The moves of a refresh on its way back to the record are not changes of record.
        if (!enEcriture() && !m_rafraichissement) {
            protege([this] { enregistrementChange(); });
        }
    });
    // Between these two signals the record hook is held back, then called once for the record the
    // refresh ended on.
    connect(m_dataset.get(), &db::DataSet::avantRafraichissement, this, [this] { m_rafraichissement = true; });
    connect(m_dataset.get(), &db::DataSet::apresRafraichissement, this, [this] {
        m_rafraichissement = false;
        if (!enEcriture()) {
            protege([this] { enregistrementChange(); });
        }
    });
    connect(m_gestion.get(), &TDBGestion2::OnChangeEtat, this, [this] {
        positionChange();
        actualiseSauts();
        // Starting an insertion or an edit from the list brings the form to the front, as the list
        // itself accepts no typing.
        if (enEcriture()) {
            m_onglets->setCurrentIndex(1);
        }
    });
    connect(this, &TFormBase::OnIBEventAlert, this, &TFormDescription::surAlerte);
}

// Qt would delete the children in the QWidget destructor, which runs after this class's members
// are gone; that would be too late for widgets that refer to them.
TFormDescription::~TFormDescription()
{
    // The bar, the list and the bound fields refer to the navigator and the
    // dataset, which are members: they go first.
    qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
    m_grille = nullptr;
}

void TFormDescription::decritDataset()
{
    const bool filtre = !m_description.filtre.isEmpty();
    // A window with a filter starts with a condition that is true for each row; appliqueFiltre
    // later puts the real one in the same place.
    m_dataset->setSelectSQL(m_description.selectSQL(filtre ? QStringLiteral("1=1") : QString()));
    m_dataset->setTableModifiable(m_description.table, m_description.champsCles());
    m_dataset->setInsertSQL(m_description.insertSQL());
    m_dataset->setModifySQL(m_description.modifySQL());
    m_dataset->setDeleteSQL(m_description.deleteSQL());
    for (const ColonneFenetre& c : m_description.colonnes) {
        // Without a grid title, the form's label serves, less its final colon: "Nom :" becomes
        // "Nom".
        const QString titre = c.titreGrille.isEmpty() ? libelleSansDeuxPoints(c.libelle) : c.titreGrille;
        m_dataset->decritChamp(c.champ, titre, c.minimum, c.maximum);
    }
}

// Runs an action from a signal handler and turns a database error into a beep and a warning, since
// an exception must not pass through Qt's event loop. Other kinds of exception are not caught.
bool TFormDescription::protege(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const db::ErreurBase& e) {
        m_services.interface->bip();
        m_services.interface->avertissement(e.message());
        return false;
    }
}

bool TFormDescription::enEcriture() const
{
    return m_gestion->Etat() == TTypeEtat::teAjout || m_gestion->Etat() == TTypeEtat::teModif;
}

void TFormDescription::construit()
{
    auto* principal = new QVBoxLayout(this);
    principal->setContentsMargins(6, 6, 6, 6);
    m_barre = new BarreGestion2(*m_gestion, this);
    m_barre->installeRaccourcis(this);
    principal->addWidget(m_barre);
    m_onglets = new QTabWidget(this);
    m_onglets->setObjectName(QStringLiteral("PageControl"));
    // The order of the two pages matters: the list is page 0 and the form page 1, and the rest of
    // the class goes to the form by that number.
    m_onglets->addTab(construitListe(), m_description.titreListe());
    m_onglets->addTab(construitFormulaire(), m_description.titrePage);
    principal->addWidget(m_onglets, 1);
    principal->addWidget(construitBas());

    m_obligatoires = new TChampsObligatoires(this, *m_services.interface);
    m_obligatoires->setTous(true, &parametres());
    m_obligatoires->setChamps(m_description.champsObligatoires());
    resize(900, 560);
    setMinimumSize(640, 400);
}

QWidget* TFormDescription::construitListe()
{
    auto* page = new QWidget(this);
    auto* disposition = new QVBoxLayout(page);
    if (!m_description.filtre.isEmpty()) {
        auto* ligne = new QHBoxLayout;
        m_filtreActif = new QCheckBox(m_description.filtreLibelle, page);
        m_filtreActif->setObjectName(QStringLiteral("CheckFiltre"));
        // The pointer and the statement are copied into the two functions, which the list keeps
        // and calls long after this method has returned.
        db::Connexion* connexion = m_services.connexion;
        const QString sql = m_description.filtreSql;
        m_filtreValeur = new TListeRecherche(
            [connexion, sql] { return LitLignesRecherche(*connexion, sql); },
            [connexion, sql](const QVariant& cle) { return litLibelle(*connexion, sql, cle); }, false, page);
        m_filtreValeur->setObjectName(QStringLiteral("ComboFiltre"));
        m_filtreValeur->surErreur = [this](const QString& m) { m_services.interface->avertissement(m); };
        m_filtreValeur->setMinimumWidth(220);
        ligne->addWidget(m_filtreActif);
        ligne->addWidget(m_filtreValeur);
        ligne->addStretch();
        disposition->addLayout(ligne);
        connect(m_filtreActif, &QCheckBox::toggled, this, &TFormDescription::appliqueFiltre);
        // The activated signal comes from the user's choice, not from setCurrentIndex, so
        // appliqueFiltre can select a row itself without being called again. While the box is
        // unchecked, a choice waits.
        connect(m_filtreValeur, &QComboBox::activated, this, [this] {
            if (m_filtreActif->isChecked()) {
                appliqueFiltre();
            }
        });
    }
    m_grille = new TDBGridPlus(*m_gestion, *m_services.interface, page);
    // Drops the first four characters of the window's name: a window named FormVilles would get a
    // grid named GrilleVilles.
    m_grille->setObjectName(QStringLiteral("Grille") + m_description.nom.mid(4));
    m_grille->litCouleurs(parametres());
    // The list only shows: a record is changed on its own page.
    m_grille->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_grille, &QAbstractItemView::doubleClicked, this, [this] { m_onglets->setCurrentIndex(1); });
    QStringList masques;
    for (const ColonneFenetre& c : m_description.colonnes) {
        // An empty grid title is what keeps a column out of the list; the dataset still describes
        // it, under its form label.
        if (c.titreGrille.isEmpty()) {
            masques << c.champ;
        }
    }
    m_grille->setChampsMasques(masques);
    disposition->addWidget(m_grille, 1);
    return page;
}

QWidget* TFormDescription::construitFormulaire()
{
    m_pageModification = new QWidget(this);
    m_pageModification->setObjectName(QStringLiteral("PageModification"));
    m_formulaire = new QFormLayout(m_pageModification);
    m_formulaire->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_liaison = new LiaisonChamps(*m_gestion, *m_services.interface, this);
    for (const ColonneFenetre& c : m_description.colonnes) {
        if ((c.lue && !c.affichee) || c.masquee) {
            continue;  // shown by its look-up, in the list only, or by the window itself
        }
        if (c.cle && m_description.allocation == AllocationCle::Generateur) {
            continue;  // the generator's number means nothing to the user
        }
        QWidget* controle = construitControle(c, m_pageModification);
        auto* titre = new QLabel(c.libelle, m_pageModification);
        titre->setObjectName(QStringLiteral("Label") + c.champ);
        titre->setBuddy(controle);
        // Look-ups and colours sit in a small row of their own beside a button. That row must go
        // into the form, not the control alone, or the button would be left out of the layout.
        m_formulaire->addRow(titre,
                             controle->parentWidget() == m_pageModification ? controle : controle->parentWidget());
        if (c.lue) {
            m_liaison->lectureSeule(c.champ);
            // Shown, never typed into: it looks like it.
            if (auto* edit = qobject_cast<QLineEdit*>(controle)) {
                edit->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); }"));
            }
        }
    }
    return m_pageModification;
}

// Creates the control for a column's kind, binds it to its field, then names and records it for
// champ and liste. The returned control may be nested in a row widget, which the caller finds
// through its parent.
QWidget* TFormDescription::construitControle(const ColonneFenetre& c, QWidget* parent)
{
    const QString nom = NomControle(c);
    QWidget* controle = nullptr;
    switch (c.genre) {
        case GenreControle::Case: {
            auto* caseACocher = new QCheckBox(parent);
            m_liaison->lie(caseACocher, c.champ, c.cochee);
            controle = caseACocher;
            break;
        }
        case GenreControle::Liste: {
            auto* ligne = new QWidget(parent);
            auto* h = new QHBoxLayout(ligne);
            h->setContentsMargins(0, 0, 0, 0);
            db::Connexion* connexion = m_services.connexion;
            // A column of this kind must come with its look-up, whose statement is read here.
            const QString sql = c.recherche->sql;
            auto* liste =
                new TListeRecherche([connexion, sql] { return LitLignesRecherche(*connexion, sql); },
                                    [connexion, sql](const QVariant& cle) { return litLibelle(*connexion, sql, cle); },
                                    c.obligatoire.isEmpty(), ligne);
            liste->setMinimumWidth(240);
            liste->surErreur = [this](const QString& m) { m_services.interface->avertissement(m); };
            h->addWidget(liste, 1);
            if (c.recherche && !c.recherche->fenetre.isEmpty()) {
                auto* saut = new QToolButton(ligne);
                saut->setObjectName(QStringLiteral("Saut") + c.champ);
                saut->setText(QStringLiteral("..."));
                saut->setToolTip(QStringLiteral("Ouvrir la fenêtre de cet élément"));
                h->addWidget(saut);
                m_sauts.insert(c.champ.toUpper(), saut);
                const QString fenetre = c.recherche->fenetre;
                const QString champ = c.champ;
                // The key is read from the dataset at the moment of the click, so the window
                // opened is that of the record then shown.
                connect(saut, &QToolButton::clicked, this, [this, fenetre, champ] {
                    if (m_services.ouvreFenetre) {
                        m_services.ouvreFenetre(fenetre, m_dataset->valeur(champ));
                    }
                });
            }
            h->addStretch();
            m_liaison->lie(liste, c.champ);
            controle = liste;
            break;
        }
        case GenreControle::Couleur: {
            auto* ligne = new QWidget(parent);
            auto* h = new QHBoxLayout(ligne);
            h->setContentsMargins(0, 0, 0, 0);
            // The swatch is not bound through m_liaison like the other controls: afficheCouleurs
            // paints it and choisitCouleur writes the field.
            auto* echantillon = new QLineEdit(ligne);
            echantillon->setReadOnly(true);
            echantillon->setFixedWidth(120);
            auto* choix = new QPushButton(QStringLiteral("Couleur..."), ligne);
            choix->setObjectName(QStringLiteral("Bouton") + c.champ);
            h->addWidget(echantillon);
            h->addWidget(choix);
            h->addStretch();
            const QString champ = c.champ;
            connect(choix, &QPushButton::clicked, this, [this, champ] {
                // A null field converts to 0, which is then the colour the dialog starts from.
                qint32 couleur = static_cast<qint32>(m_dataset->valeur(champ).toLongLong());
                if (ChoisirCouleur(parametres(), this, couleur)) {
                    choisitCouleur(champ, couleur);
                }
            });
            controle = echantillon;
            break;
        }
        case GenreControle::Entier: {
            auto* edit = new TDBEditEntier(parent);
            edit->setAlignment(Qt::AlignRight);
            edit->setMaximumWidth(160);
            m_liaison->lie(edit, c.champ);
            controle = edit;
            break;
        }
        case GenreControle::Reel: {
            auto* edit = new TDBEditReel(parent);
            edit->setAlignment(Qt::AlignRight);
            edit->setMaximumWidth(160);
            m_liaison->lie(edit, c.champ);
            controle = edit;
            break;
        }
        case GenreControle::Texte: {
            auto* edit = new QLineEdit(parent);
            m_liaison->lie(edit, c.champ);
            controle = edit;
            break;
        }
    }
    controle->setObjectName(nom);
    m_controles.insert(c.champ.toUpper(), controle);
    return controle;
}

QWidget* TFormDescription::construitBas()
{
    auto* bas = new QWidget(this);
    auto* h = new QHBoxLayout(bas);
    h->setContentsMargins(0, 0, 0, 0);
    m_position = new QLabel(bas);
    m_jauge = new TMaJauge(bas);
    m_jauge->setFixedSize(150, 16);
    m_jauge->setMax(20);
    m_imprimer = new QPushButton(QStringLiteral("Imprimer"), bas);
    m_imprimer->setObjectName(QStringLiteral("BoutonImprimer"));
    // Without a printing service the button stays off; appliqueDroits later adds the user's right
    // to the condition.
    m_imprimer->setEnabled(static_cast<bool>(m_services.imprime));
    connect(m_imprimer, &QPushButton::clicked, this, &TFormDescription::imprime);
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), bas);
    fermer->setObjectName(QStringLiteral("BoutonFermer"));
    // Goes through closeEvent, so the button is refused during an edit just as the window's own
    // close is.
    connect(fermer, &QPushButton::clicked, this, &QWidget::close);
    h->addWidget(m_position, 1);
    h->addWidget(m_jauge);
    h->addWidget(m_imprimer);
    h->addWidget(fermer);
    return bas;
}

// Opens the dataset if it is closed, then brings everything that depends on the current record up
// to date. The look-ups get their labels first. A database error ends the sequence with a warning
// instead of leaving the method.
void TFormDescription::ouvre()
{
    try {
        if (!m_dataset->Active()) {
            m_dataset->Open();
        }
        assureRecherches();
        positionChange();
        afficheCouleurs();
        actualiseSauts();
        enregistrementChange();
    } catch (const db::ErreurBase& e) {
        m_services.interface->avertissement(QStringLiteral("Erreur dans Activate : \n\r") + e.message());
    }
}

void TFormDescription::assureRecherches()
{
    // The look-ups read only the record's values until the user opens them.
    bool ajoute = false;
    for (const ColonneFenetre& c : m_description.colonnes) {
        // Null for a column that has no look-up or no list on the form; such columns are passed
        // over.
        TListeRecherche* l = c.recherche ? liste(c.champ) : nullptr;
        if (l == nullptr || l->chargee() || !m_dataset->Active()) {
            continue;
        }
        const QVariant v = m_dataset->valeur(c.champ);
        if (!v.isNull() && l->findData(v.toLongLong()) < 0) {
            // Caught for one look-up at a time, so that a failing one does not deprive the others
            // of their labels.
            try {
                l->assure(v);
                ajoute = true;
            } catch (const db::ErreurBase& e) {
                m_services.interface->avertissement(QStringLiteral("Erreur dans Activate : \n\r") + e.message());
            }
        }
    }
    // The bound fields are shown again once, after the loop, so that they can select the rows just
    // added.
    if (ajoute) {
        m_liaison->reaffiche();
    }
}

// Null when the column has no control or when its control is of another type; the caller must know
// the column's kind.
QLineEdit* TFormDescription::champ(const QString& nom) const { return qobject_cast<QLineEdit*>(controle(nom)); }

TListeRecherche* TFormDescription::liste(const QString& nom) const
{
    return qobject_cast<TListeRecherche*>(controle(nom));
}

// The base handles the navigators and decides whether the window may open. Printing needs both the
// service and the right, and does not affect the result.
bool TFormDescription::appliqueDroits(TDroitsFenetres& droits)
{
    const bool ouvrir = TFormBase::appliqueDroits(droits);
    actualiseSauts();
    m_imprimer->setEnabled(static_cast<bool>(m_services.imprime) &&
                           aDroit(droits.DroitsFenetre(objectName()), Droit::Imprimer));
    return ouvrir;
}

// The statement as it stands now, with the filter and sort last applied, so an export covers what
// the list is set to show.
QString TFormDescription::DataSetAExporter() const { return m_dataset->selectSQL(); }

void TFormDescription::imprime()
{
    // The button's state carries the printing right, so it is tested here too for calls that do
    // not come from a click.
    if (!m_services.imprime || !m_imprimer->isEnabled()) {
        return;
    }
    m_services.imprime(*this);
}

void TFormDescription::actualiseSauts()
{
    for (auto it = m_sauts.begin(); it != m_sauts.end(); ++it) {
        const ColonneFenetre* c = m_description.colonne(it.key());
        // A missing peutOuvrir means no restriction, while a missing ouvreFenetre disables the
        // button. A null key disables it as well, as there is nothing to go to.
        const bool permis = c != nullptr && c->recherche && m_services.ouvreFenetre &&
                            (!m_services.peutOuvrir || m_services.peutOuvrir(c->recherche->fenetre));
        it.value()->setEnabled(permis && !m_dataset->valeur(it.key()).isNull());
    }
}

void TFormDescription::afficheCouleurs()
{
    for (const ColonneFenetre& c : m_description.colonnes) {
        if (c.genre != GenreControle::Couleur) {
            continue;
        }
        auto* echantillon = champ(c.champ);
        const QVariant v = m_dataset->Active() ? m_dataset->valeur(c.champ) : QVariant();
        const QColor couleur =
            v.isNull() ? palette().color(QPalette::Base) : versQColor(static_cast<qint32>(v.toLongLong()));
        // The colour itself, in the background and the text alike.
        echantillon->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %1; }").arg(couleur.name()));
        echantillon->setText(v.isNull() ? QString() : v.toString());
    }
}

bool TFormDescription::choisitCouleur(const QString& champ, qint32 couleur)
{
    // Choosing a colour while only looking at a record first starts an edit; if that is refused,
    // nothing is written and the caller gets false.
    if (!enEcriture() && !m_gestion->Modifier(false)) {
        return false;
    }
    m_dataset->setValeur(champ, couleur);
    afficheCouleurs();
    return true;
}

// The last checks before a write, in an order that matters: required fields first, then the key,
// then the window's own hook, which can thus see the final key. Returning false at any step
// refuses the write.
bool TFormDescription::avantValidation()
{
    // The fields are checked where the planner sees them, even when the list was in front.
    m_onglets->setCurrentIndex(1);
    if (!m_obligatoires->Verifie()) {
        return false;
    }
    const ColonneFenetre& cle = m_description.colonneCle();
    if (m_dataset->State() == db::DataSet::Etat::Insertion && m_description.allocation != AllocationCle::Saisie) {
        const QVariant v = m_dataset->valeur(cle.champ);
        // With the generator the key is always taken anew. With the other automatic allocation, a
        // positive key already present is kept: 12 stays, while null, 0 or -3 is replaced.
        const bool manque = m_description.allocation == AllocationCle::Generateur || v.isNull() || v.toLongLong() <= 0;
        if (manque) {
            // Taken only now, so that an abandoned record uses no key.
            const qint64 nouvelle = m_services.nouvelleCle ? m_services.nouvelleCle(m_description.tableCles.isEmpty()
                                                                                        ? m_description.table
                                                                                        : m_description.tableCles)
                                                           : -1;
            // A negative number means that no key could be had, which is also the result when the
            // service is missing; the write is then refused.
            if (nouvelle < 0) {
                return false;
            }
            m_dataset->setValeur(cle.champ, nouvelle);
            // Tells the error handler that this key came from here, so that it can be withdrawn if
            // the write fails.
            m_cleGeneree = true;
        }
    }
    if (!avantEcriture()) {
        return false;
    }
    // Raised last, once nothing here can refuse any more: a refused write sends no alert, and the
    // flag would then hide someone else's.
    m_echoAttendu = true;
    return true;
}

// Goes from the window's own rule to the dependent records and then to the question, so the user
// is not asked to confirm a deletion that would be refused anyway.
bool TFormDescription::avantSuppression()
{
    if (!peutSupprimer()) {
        return false;
    }
    const QString sql = m_description.comptesDependancesSQL();
    if (!sql.isEmpty()) {
        QList<int> comptes;
        db::Transaction transaction(*m_services.connexion);
        db::Requete requete(transaction, sql);
        requete.parametre(QStringLiteral("CLE"), m_dataset->valeur(m_description.colonneCle().champ));
        requete.execute();
        if (requete.suivant()) {
            // The statement returns a single row with one count per column; their order is kept,
            // as TexteDependances receives them as a plain list.
            for (int i = 0; i < requete.nbChamps(); ++i) {
                comptes << requete.valeur(i).toInt();
            }
        }
        requete.libere();
        transaction.valide();
        const QString refus = TexteDependances(m_description, comptes);
        if (!refus.isEmpty()) {
            m_services.interface->bip();
            m_services.interface->avertissement(refus);
            return false;
        }
    }
    if (!m_description.confirmationSuppression.isEmpty() &&
        !m_services.interface->question(m_description.confirmationSuppression)) {
        return false;
    }
    m_echoAttendu = true;
    return true;
}

void TFormDescription::surAlerte(const QString& evenement)
{
    // The alert after this window's own write is its echo, whatever it names.
    const bool echo = m_echoAttendu;
    // Lowered at once, so one write excuses one alert. The look-ups below still follow an echo;
    // only the refresh of the main list is skipped.
    m_echoAttendu = false;
    for (const ColonneFenetre& c : m_description.colonnes) {
        TListeRecherche* l = c.recherche ? liste(c.champ) : nullptr;
        if (l == nullptr || c.recherche->table.compare(evenement, Qt::CaseInsensitive) != 0) {
            continue;
        }
        if (l->chargee() && !enEcriture()) {
            protege([l] { l->charge(); });  // a list the user has opened follows its table at once
            m_liaison->reaffiche();
        } else if (l->chargee()) {
            l->perime();  // read again when next opened, not under the planner's typing
        } else if (!enEcriture()) {
            l->clear();  // the record's label is read again
        }
    }
    if (m_filtreValeur != nullptr && m_description.filtreSql.contains(evenement, Qt::CaseInsensitive)) {
        m_filtreValeur->perime();
    }
    // Must come after the loop: the lists emptied there no longer hold the record's key, so this
    // call reads its label afresh.
    if (!enEcriture()) {
        assureRecherches();
    }
    if (!m_description.alertes.contains(evenement, Qt::CaseInsensitive) || echo) {
        return;
    }
    // Another station changed the table: the list follows, never under a record being typed.
    if (m_dataset->Active() && !enEcriture()) {
        ++m_rafraichissements;
        m_gestion->Rafraichir();
    }
}

void TFormDescription::appliqueFiltre()
{
    if (m_filtreActif == nullptr) {
        return;
    }
    // The box can be checked before the list has ever been opened, so its rows are read now and
    // the first one is taken if none is selected.
    if (m_filtreActif->isChecked() && !m_filtreValeur->chargee()) {
        m_filtreValeur->charge();
        if (m_filtreValeur->currentIndex() < 0 && m_filtreValeur->count() > 0) {
            m_filtreValeur->setCurrentIndex(0);
        }
    }
    // With a filter field named CODE and key 12 selected, this gives "CODE = 12". An unchecked box
    // or an empty list gives the condition that keeps all rows.
    const QString condition =
        m_filtreActif->isChecked() && m_filtreValeur->currentIndex() >= 0
            ? QStringLiteral("%1 = %2").arg(m_description.filtre).arg(m_filtreValeur->currentData().toLongLong())
            : QStringLiteral("1=1");
    try {
        // Reopening would lose the record being typed, so it is validated first; if that fails,
        // the statement is not changed.
        if (enEcriture() && !m_gestion->Valider()) {
            return;
        }
        // The sort is read back from the current statement, so changing the filter does not undo
        // the order the list was in.
        m_dataset->setSelectSQL(m_description.selectSQL(condition, ordreDe(m_dataset->selectSQL())));
        // The new statement takes effect by closing and opening again; the position is then shown
        // for the new set of rows.
        m_dataset->Close();
        m_dataset->Open();
        positionChange();
    } catch (const db::ErreurBase& e) {
        m_services.interface->avertissement(QStringLiteral("Erreur dans GereFiltres : \n\r") + e.message());
    }
}

void TFormDescription::hideEvent(QHideEvent* event)
{
    // The base comes first, so the layout is saved while the dataset is still open.
    TFormBase::hideEvent(event);
    if (m_dataset->Active() && !enEcriture()) {
        // An empty dataset has no key to return to; the null kept instead makes showEvent skip the
        // search.
        m_cleAuMasquage = m_dataset->IsEmpty() ? QVariant() : m_dataset->valeur(m_description.colonneCle().champ);
        m_dataset->Close();
    }
}

void TFormDescription::showEvent(QShowEvent* event)
{
    TFormBase::showEvent(event);
    // A window hidden during an edit kept its dataset open, so its record comes back as it was
    // left and nothing is read again.
    if (!m_dataset->Active()) {
        ouvre();
        if (!m_cleAuMasquage.isNull()) {
            protege([this] {
                m_dataset->Locate(m_description.colonneCle().champ, m_cleAuMasquage,
                                  db::OptionsRecherche{false, false, true});
            });
        }
        // Forgotten after one use, found or not, so that a later opening does not jump to an old
        // record.
        m_cleAuMasquage = QVariant();
    }
}

void TFormDescription::montreCle(const QVariant& cle)
{
    if (cle.isNull()) {
        return;
    }
    // The form comes forward only if the key was found; otherwise the current page stays in front.
    if (m_gestion->LocateCle(m_description.colonneCle().champ, cle)) {
        m_onglets->setCurrentIndex(1);
    }
}

void TFormDescription::positionChange()
{
    const int n = m_dataset->Active() ? m_dataset->RecordCount() : 0;
    const int i = m_dataset->RecNo() + 1;
    // RecNo counts from 0, hence the added 1. The plus sign says that rows remain to be read: "3
    // sur 50+" means at least 50.
    m_position->setText(n == 0 ? QStringLiteral("Aucun enregistrement")
                               : QStringLiteral("%1 sur %2%3").arg(i).arg(n).arg(m_dataset->toutLu() ? "" : "+"));
    // Rounds up, so the first record of a long list still shows a mark and the last one fills the
    // gauge. With a maximum of 20 and 3 records, the first gives (20 + 2) / 3 = 7 and the third
    // (60 + 2) / 3 = 20. The test on n avoids a division by zero.
    m_jauge->setPosition(n == 0 ? 0 : (i * m_jauge->Max() + n - 1) / n);
}

}  // namespace velt::saisie
