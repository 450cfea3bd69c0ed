/*
 * Shows a dataset as a table whose current row and dataset cursor follow each other, with colour
 * bands, sorting by title, incremental search and a stored column layout. Moves go both ways: a
 * row chosen here goes through the TDBGestion2 object, which may refuse it, while a move of the
 * dataset comes back through suitDataset; m_synchronise stops one from setting off the other.
 * Typed cells take the same road, from the model's callbacks to that object. Sorting and searching
 * first validate a record being edited, and give up if that fails. The layout needs the fields, so
 * when restored before the dataset has any it waits for the opening.
 */
#include "ui/saisie/grilleplus.h"

#include "core/horloge.h"
#include "core/messages.h"
#include "db/dataset.h"
#include "db/modeledataset.h"
#include "db/sqlnoms.h"
#include "saisie/gestion.h"
#include "saisie/regles.h"
#include "settings/parametres.h"
#include "ui/couleurs.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace velt::saisie {

namespace {

// Alternating colours by column (in display order) or by row.
class DelegueCouleurs : public QStyledItemDelegate {
public:
    explicit DelegueCouleurs(TDBGridPlus& grille) : QStyledItemDelegate(&grille), m_grille(grille) {}

protected:
    // The base call comes first because it fills the option, background included. Column bands
    // count by visual position, so they still alternate after a column is dragged: logical column
    // 3 moved to the front has rank 0 and takes Couleur1.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int rang =
            m_grille.CouleurVerticale() ? m_grille.horizontalHeader()->visualIndex(index.column()) : index.row();
        option->backgroundBrush = (rang % 2 == 0) ? m_grille.Couleur1() : m_grille.Couleur2();
    }

private:
    TDBGridPlus& m_grille;
};

constexpr qint32 kCouleur1 = 0x00D7D7D7;  // light grey
constexpr qint32 kCouleur2 = 0x00FFFFFF;
// The old pair is only compared with the stored values in litCouleurs; it is never painted by
// default.
constexpr qint32 kAncienneCouleur1 = 0x00B9CFFF;
constexpr qint32 kAncienneCouleur2 = 0x00D2E1FF;

// The object name is part of the key: the default "Grille" with "Nb" gives "GridGrilleNb". Two
// grids stored in one section need different object names, and renaming a grid loses its stored
// layout.
QString cleGrille(const TDBGridPlus& g, const char* suffixe)
{
    return QStringLiteral("Grid") + g.objectName() + QLatin1String(suffixe);
}

}  // namespace

// The management object and the interface are kept by reference and not owned. Everything that
// ties the grid to the dataset is connected here, so the dataset has to exist already for its
// moves and openings to be followed.
TDBGridPlus::TDBGridPlus(TDBGestion2& gestion, InterfaceGestion& interface, QWidget* parent)
    : QTableView(parent),
      m_gestion(gestion),
      m_interface(interface),
      m_couleur1(versQColor(kCouleur1)),
      m_couleur2(versQColor(kCouleur2))
{
    setObjectName(QStringLiteral("Grille"));
    m_modele = new db::ModeleDataset(gestion.DataSet(), this);
    // A calculated field or a read-only window refuses typing outright. Otherwise modification
    // must be possible, or an insert under way: a new record can be filled in even where existing
    // ones cannot be changed.
    m_modele->modifiable = [this](int champ) {
        const db::DataSet* ds = dataset();
        return ds != nullptr && !ds->Field(champ).calcule && !m_gestion.LectureSeule() &&
               (m_gestion.ActionsPossibles().testFlag(TActionPossible::apModification) ||
                m_gestion.Etat() == TTypeEtat::teAjout);
    };
    // The cursor goes to the edited row first, since both the old value and the typed text concern
    // the dataset's current record. If that move is refused, nothing is written.
    m_modele->ecriture = [this](int ligne, int champ, const QString& texte) {
        if (!m_gestion.vaA(ligne)) {
            return false;
        }
        const QVariant avant = dataset()->valeur(champ);
        // The comparison uses the displayed form, which is what the editor was given. It applies
        // only in consultation: once a modification has begun, the text is passed on in all cases.
        if (dataset()->State() == db::DataSet::Etat::Consultation &&
            db::DataSet::formate(dataset()->Field(champ), avant) == texte) {
            return true;  // an editor closed without change starts no modification
        }
        return m_gestion.saisitTexte(champ, texte);
    };
    m_modele->erreurLecture = [this](const QString& message) {
        m_interface.avertissement(LigneTypeErreur(TErreur::teAutreCas) + QStringLiteral("\r\n") + message);
    };
    setModel(m_modele);
    // A cell being typed in belongs to the record: Enter (a window key, which
    // comes before the editor sees it) validates it with the rest, Escape drops it.
    connect(&gestion, &TDBGestion2::AvantValidation, this, [this](bool& accepte) {
        // When validation has already been refused by an earlier handler, the cell's editor is
        // left open with its text.
        if (accepte) {
            termineEdition(true);
        }
    });
    connect(&gestion, &TDBGestion2::AvantAnnulation, this, [this](bool& accepte) {
        if (accepte) {
            termineEdition(false);
        }
    });
    // The constructor makes the grid the delegate's parent, which is what deletes it:
    // setItemDelegate takes no ownership.
    setItemDelegate(new DelegueCouleurs(*this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing a character must not open an editor, because keyPressEvent uses plain characters for
    // the incremental search. Only the edit key and a double click do.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TDBGridPlus::clicTitre);
    // The column bands depend on visual positions, so a moved column changes the colour of others
    // too and the whole viewport is repainted.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { viewport()->update(); });
    m_minuterie.setSingleShot(true);
    m_minuterie.setTimerType(Qt::PreciseTimer);
    connect(&m_minuterie, &QTimer::timeout, this, &TDBGridPlus::rechercheDue);
    if (db::DataSet* ds = dataset()) {
        connect(ds, &db::DataSet::apresDeplacement, this, &TDBGridPlus::suitDataset);
        // The order matters: titles before the layout, because a first opening measures them for
        // the widths; hidden fields after it, because a stored layout can show them again; the
        // cursor last.
        connect(ds, &db::DataSet::apresOuverture, this, [this] {
            appliqueTitres();
            if (m_dispositionEnAttente && m_parametres != nullptr) {
                // The window was shown before its data: its layout comes now.
                m_dispositionEnAttente = false;
                // The waiting flag is cleared before this call, which may set it again if there
                // are still no columns, and which sorts, so that a reopening of the dataset does
                // not restore the layout a second time.
                RestaureDisposition(*m_parametres, m_section);
            }
            appliqueMasques();
            suitDataset();
        });
    }
}

TDBGridPlus::~TDBGridPlus() = default;

db::DataSet* TDBGridPlus::dataset() const { return m_gestion.DataSet(); }

quint32 TDBGridPlus::tick() const { return (m_horloge != nullptr ? *m_horloge : HorlogeSysteme()).tick(); }

void TDBGridPlus::setCouleurs(const QColor& c1, const QColor& c2, bool verticale)
{
    m_couleur1 = c1;
    m_couleur2 = c2;
    m_verticale = verticale;
    viewport()->update();
}

// Closes the cell editor, keeping its text or not. The editor is found through the keyboard focus:
// if the focus is outside the viewport, nothing is done.
void TDBGridPlus::termineEdition(bool garder)
{
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    QWidget* editeur = QApplication::focusWidget();
    if (editeur == nullptr || !viewport()->isAncestorOf(editeur)) {
        return;
    }
    // Committing sends the text through the model's ecriture callback to the record, and must come
    // before the closing, which discards the editor.
    if (garder) {
        commitData(editeur);
    }
    // NoHint matters: SubmitModelCache would make closeEditor call Valider again, from inside the
    // validation that led here.
    closeEditor(editeur, QAbstractItemDelegate::NoHint);
}

void TDBGridPlus::litCouleurs(TParametres& parametres)
{
    const QString init = QStringLiteral("Init");
    const QString c1 = QStringLiteral("GridCouleur1");
    const QString c2 = QStringLiteral("GridCouleur2");
    const QString horizontale = QStringLiteral("GridHorizontale");
    const QString revue = QStringLiteral("GridCouleursRevues");
    // Earlier versions of this program wrote salmon bands into the profile the
    // three programs share, as if they were the defaults: corrected once.
    if (!parametres.existe(init, revue)) {
        // Both colours must equal the old pair. If either one differs, the stored choice is left
        // alone.
        if (parametres.existe(init, c1) && parametres.LitEntier(init, c1, kCouleur1) == kAncienneCouleur1 &&
            parametres.LitEntier(init, c2, kCouleur2) == kAncienneCouleur2) {
            parametres.EcritEntier(init, c1, kCouleur1);
            parametres.EcritEntier(init, c2, kCouleur2);
            parametres.EcritBooleen(init, horizontale, false);
        }
        // The mark is written even when nothing was corrected, so a user who later chooses those
        // same colours keeps them.
        parametres.EcritEntier(init, revue, 1);
    }
    QPalette palette = viewport()->palette();
    // -1 means no background of its own: the application's current base colour is used.
    const qint32 fond = parametres.LitEntier(init, QStringLiteral("GridFond"), -1);
    palette.setColor(QPalette::Base, fond == -1 ? QApplication::palette().color(QPalette::Base) : versQColor(fond));
    viewport()->setPalette(palette);
    setCouleurs(versQColor(parametres.LitEntier(init, c1, kCouleur1)),
                versQColor(parametres.LitEntier(init, c2, kCouleur2)), parametres.LitBooleen(init, horizontale, false));
}

// Brings the current row to the dataset's record and keeps the current column (column 0 if there
// was none). A record number outside the model's rows is ignored, as is a call made while the grid
// itself is moving the dataset.
void TDBGridPlus::suitDataset()
{
    const db::DataSet* ds = dataset();
    if (ds == nullptr || m_synchronise) {
        return;
    }
    const int ligne = ds->RecNo();
    if (ligne >= 0 && ligne < m_modele->rowCount() && currentIndex().row() != ligne) {
        m_synchronise = true;
        const int colonne = std::max(currentIndex().column(), 0);
        setCurrentIndex(m_modele->index(ligne, colonne));
        m_synchronise = false;
    }
}

// The other direction: a new row chosen in the view moves the dataset. A change of column alone
// stays in the view and asks nothing of the record.
void TDBGridPlus::currentChanged(const QModelIndex& courant, const QModelIndex& precedent)
{
    QTableView::currentChanged(courant, precedent);
    if (m_synchronise || !courant.isValid() || dataset() == nullptr || courant.row() == precedent.row()) {
        return;
    }
    m_synchronise = true;
    const bool ok = m_gestion.vaA(courant.row());
    m_synchronise = false;
    if (!ok) {
        // The record being edited could not be saved: the cursor stays on it.
        QMetaObject::invokeMethod(this, &TDBGridPlus::suitDataset, Qt::QueuedConnection);
    }
}

// The base class closes the editor before the record is validated. If the text was unchanged no
// modification was started, the state is neither teModif nor teAjout, and Enter validates nothing.
void TDBGridPlus::closeEditor(QWidget* editeur, QAbstractItemDelegate::EndEditHint indication)
{
    QTableView::closeEditor(editeur, indication);
    // Enter in a cell validates the record, as it does in the fields.
    if (indication == QAbstractItemDelegate::SubmitModelCache &&
        (m_gestion.Etat() == TTypeEtat::teModif || m_gestion.Etat() == TTypeEtat::teAjout)) {
        m_gestion.Valider();
    }
}

// The title is stored in the field's libelle and read from there at the next call, so TitreColonne
// is also given titles it has already made. This happens as soon as a layout is restored at an
// opening.
void TDBGridPlus::appliqueTitres()
{
    db::DataSet* ds = dataset();
    if (ds == nullptr) {
        return;
    }
    const QString symbole = QLocale().currencySymbol(QLocale::CurrencySymbol);
    for (int i = 0; i < ds->FieldCount(); ++i) {
        db::ChampDataset& c = ds->Field(i);
        c.libelle = TitreColonne(c.libelle.isEmpty() ? c.nom : c.libelle, c.nom, symbole);
    }
    // The titles are changed in the dataset behind the model's back, so the header is told by
    // hand. The max avoids a last section of -1 when there are no fields.
    Q_EMIT m_modele->headerDataChanged(Qt::Horizontal, 0, std::max(0, ds->FieldCount() - 1));
}

// Describes the sort in force. With no dataset, no sorted column, or a column number beyond the
// present fields, it returns a default request with an empty description of the column.
DemandeTri TDBGridPlus::demandeTri() const
{
    DemandeTri d;
    const db::DataSet* ds = dataset();
    if (ds == nullptr || m_colonneTri < 0 || m_colonneTri >= ds->FieldCount()) {
        return d;
    }
    const db::ChampDataset& c = ds->Field(m_colonneTri);
    d.colonne = m_colonneTri;
    d.croissant = m_croissant;
    d.calcule = c.calcule;
    d.expression = ExpressionSqlChamp({c.nom, c.relation, c.colonne, c.calcule}, ds->selectSQL());
    return d;
}

QString TDBGridPlus::expressionTri() const { return demandeTri().expression; }

// A second click on the sorted column reverses it; another column starts ascending.
void TDBGridPlus::clicTitre(int colonne)
{
    if (colonne == m_colonneTri) {
        appliqueTri(colonne, !m_croissant, false);
    } else {
        appliqueTri(colonne, true, false);
    }
}

// Sorts by a logical column, not a visual position. Each refusal calls montreTri, because the
// header may already have moved its arrow. With depuisReglages, a bad column is passed over
// without a warning and the focus is left where it is.
void TDBGridPlus::appliqueTri(int colonne, bool croissant, bool depuisReglages)
{
    db::DataSet* ds = dataset();
    if (ds == nullptr || colonne < 0 || colonne >= ds->FieldCount()) {
        if (!depuisReglages) {
            m_interface.avertissement(QStringLiteral("Erreur : champ non affecté (=nil)"));
        }
        montreTri();
        return;
    }
    if (ds->Field(colonne).calcule) {
        m_interface.avertissement(QStringLiteral("Ce champ ne peut pas servir de tri (champ calculé)"));
        montreTri();
        return;
    }
    // An edited record is validated before the dataset is sorted; if it cannot be, the former sort
    // stays. A closed dataset has nothing to validate.
    if (ds->State() != db::DataSet::Etat::Consultation && ds->State() != db::DataSet::Etat::Ferme &&
        !m_gestion.Valider()) {
        montreTri();
        return;
    }
    const int ancienneColonne = m_colonneTri;
    const bool ancienSens = m_croissant;
    // Set before the sort runs, because expressionTri reads m_colonneTri. The former values are
    // put back if the sort fails.
    m_colonneTri = colonne;
    m_croissant = croissant;
    // A window that supplies OnTitleClick does the whole sort itself: no statement is built here
    // and no failure is looked for.
    if (OnTitleClick) {
        OnTitleClick(colonne);
    } else {
        // DESC applies to the clicked column only, and the additional columns follow it: an
        // expression NOM, descending, with CODE added gives "NOM DESC,CODE".
        QString tri = expressionTri() + (croissant ? QString() : QStringLiteral(" DESC"));
        if (OnOrderByPlus) {
            const QString plus = OnOrderByPlus(tri);
            if (!plus.isEmpty()) {
                tri += u',' + plus;
            }
        }
        const ResultatTriDataset resultat = TrieDataset(*ds, tri);
        if (resultat != ResultatTriDataset::Trie) {
            m_colonneTri = ancienneColonne;
            m_croissant = ancienSens;
            m_interface.avertissement(QStringLiteral("Erreur dans le tri."));
            if (resultat == ResultatTriDataset::EchecReouverture) {
                m_interface.avertissement(QStringLiteral("Impossible de réouvrir la table"));
            }
            montreTri();
            return;
        }
    }
    montreTri();
    Q_EMIT triChange(colonne, croissant);
    if (!depuisReglages) {
        setFocus();
    }
}

void TDBGridPlus::montreTri()
{
    // The header moves its arrow on a click by itself; it shows the sort in force.
    QHeaderView* entete = horizontalHeader();
    entete->setSortIndicatorShown(m_colonneTri >= 0);
    entete->setSortIndicator(m_colonneTri, m_croissant ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TDBGridPlus::keyPressEvent(QKeyEvent* event)
{
    const QString texte = event->text();
    const bool modificateur = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    // Shift is not counted as a modifier, so capitals can be searched. Escape is taken only while
    // there is search text to drop; otherwise it keeps its usual effect.
    const bool recherche = !modificateur && state() != QAbstractItemView::EditingState &&
                           ((texte.size() == 1 && texte.at(0).isPrint()) || event->key() == Qt::Key_Backspace ||
                            (event->key() == Qt::Key_Escape && !m_recherche.texte().isEmpty()));
    if (!recherche) {
        QTableView::keyPressEvent(event);
        return;
    }
    // Backspace and Escape are passed as characters 8 and 27. Reading texte.at(0) relies on the
    // test above, which leaves only one-character texts for the last case.
    const QChar c = event->key() == Qt::Key_Backspace ? QChar(8)
                    : event->key() == Qt::Key_Escape  ? QChar(27)
                                                      : texte.at(0);
    // Each accepted key restarts the delay, so the dataset is searched after a pause in typing
    // rather than at every letter.
    if (m_recherche.touche(c, tick())) {
        m_minuterie.start(RechercheIncrementale::kDelai);
    } else {
        m_minuterie.stop();
    }
    event->accept();
}

void TDBGridPlus::rechercheDue()
{
    db::DataSet* ds = dataset();
    const QString texte = m_recherche.declenche(tick());
    // An empty text with a search still waiting means the timer came before the deadline. The
    // remaining time is at least 1 ms, even if the deadline passes between the two readings of the
    // clock.
    if (texte.isEmpty() && m_recherche.enAttente()) {
        // Woken a little early: the search is due one second after the last key.
        m_minuterie.start(std::max(1, static_cast<int>(m_recherche.echeance() - tick())));
        return;
    }
    if (texte.isEmpty() || ds == nullptr || !ds->Active()) {
        return;
    }
    if (ds->State() != db::DataSet::Etat::Consultation && !m_gestion.Valider()) {
        return;  // the record being edited could not be saved: the cursor stays on it
    }
    // Listeners get a pair of signals, start then end with the result. Standard exceptions are
    // caught in between and end in a beep, so the cursor is restored and the second signal still
    // goes out.
    Q_EMIT OnRecherche(true, false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    bool trouve = false;
    try {
        const int colonne = std::max(currentIndex().column(), 0);
        trouve = ds->Locate(ds->Field(colonne).nom, texte, {true, true});
        if (!trouve) {
            m_interface.bip();
        }
    } catch (const std::exception&) {
        m_interface.bip();
    }
    QApplication::restoreOverrideCursor();
    Q_EMIT OnRecherche(false, trouve);
}

// Moves the record instead of scrolling: one record per event, whatever the angle. From record 4,
// a turn downwards asks for 5; above record 0 nothing is asked, but the event is still consumed.
void TDBGridPlus::wheelEvent(QWheelEvent* event)
{
    db::DataSet* ds = dataset();
    if (ds == nullptr || !ds->Active() || ds->IsEmpty() || event->angleDelta().y() == 0) {
        QTableView::wheelEvent(event);
        return;
    }
    const int pas = event->angleDelta().y() < 0 ? 1 : -1;
    const int cible = ds->RecNo() + pas;
    if (cible >= 0) {
        m_gestion.vaA(cible);
    }
    event->accept();
}

void TDBGridPlus::RestaureDisposition(TParametres& parametres, const QString& section)
{
    // The address is kept, not a copy: the settings object must still exist when a waiting layout
    // is applied at the opening.
    m_parametres = &parametres;
    m_section = section;
    const int nb = m_modele->columnCount();
    if (nb == 0) {
        m_dispositionEnAttente = true;  // no fields yet: at the opening
        return;
    }
    appliqueTitres();
    QHeaderView* entete = horizontalHeader();
    // A stored layout counts only if it was saved with the same number of columns, as its entries
    // identify them by number.
    const bool stockee = parametres.existe(section, cleGrille(*this, "Nb")) &&
                         parametres.LitEntier(section, cleGrille(*this, "Nb"), nb) == nb;
    if (!stockee) {
        // First opening: every title and the values read so far show whole.
        resizeColumnsToContents();
        for (int i = 0; i < nb; ++i) {
            // A column measured at 100 becomes 116; one measured at 310 stops at 320.
            entete->resizeSection(i, std::min(entete->sectionSize(i) + 16, 320));  // room for the sort arrow
        }
    }
    if (stockee) {
        const QVector<ColonneDisposition> colonnes =
            DecodeColonnes(parametres.LitChaine(section, cleGrille(*this, "Col"), {}));
        for (int position = 0; position < colonnes.size() && position < nb; ++position) {
            const ColonneDisposition& c = colonnes.at(position);
            if (c.largeur < 0 || c.identite < 0 || c.identite >= nb) {
                continue;  // a malformed entry keeps its place empty
            }
            // Positions are filled from left to right, and the visual index is read again each
            // time because earlier moves shift the columns. With columns 0,1,2 and stored order
            // 2,1,0: moving 2 to position 0 gives 2,0,1, then moving 1 to position 1 gives 2,1,0.
            entete->moveSection(entete->visualIndex(c.identite), position);
            entete->setSectionHidden(c.identite, !c.visible);
            if (c.visible) {
                entete->resizeSection(c.identite, c.largeur);
            }
        }
    }
    // Here colonne is a visual position, as it is stored, so this must follow the moves above.
    int colonne = m_colonneTri < 0 ? 0 : entete->visualIndex(m_colonneTri);
    bool croissant = true;
    if (parametres.existe(section, cleGrille(*this, "Tri"))) {
        DecodeTri(parametres.LitEntier(section, cleGrille(*this, "Tri"), 0), colonne, croissant);
    }
    if (nb > 0) {
        // The position is clamped to the existing columns, then turned into the logical number
        // appliqueTri expects. With 5 columns, a stored position of 7 sorts by the last one.
        appliqueTri(entete->logicalIndex(std::clamp(colonne, 0, nb - 1)), croissant, true);
    }
    appliqueMasques();
}

void TDBGridPlus::setChampsMasques(const QStringList& champs)
{
    m_masques = champs;
    appliqueMasques();
}

// Only hides: a column taken off the list is not shown again here. Names without a matching field
// are passed over, so the list may be set before the dataset is open.
void TDBGridPlus::appliqueMasques()
{
    const db::DataSet* ds = dataset();
    if (ds == nullptr) {
        return;
    }
    for (const QString& champ : std::as_const(m_masques)) {
        const int i = ds->FieldIndex(champ);
        if (i >= 0 && i < m_modele->columnCount()) {
            horizontalHeader()->setSectionHidden(i, true);
        }
    }
}

// Columns are written in visual order, so an entry's rank is its position and its identite the
// logical column, which is how RestaureDisposition reads them. A hidden column is stored with
// width 0.
void TDBGridPlus::SauveDisposition(TParametres& parametres, const QString& section) const
{
    const QHeaderView* entete = horizontalHeader();
    QVector<ColonneDisposition> colonnes;
    for (int position = 0; position < m_modele->columnCount(); ++position) {
        const int logique = entete->logicalIndex(position);
        ColonneDisposition c;
        c.identite = logique;
        c.visible = !entete->isSectionHidden(logique);
        c.largeur = c.visible ? entete->sectionSize(logique) : 0;
        colonnes.append(c);
    }
    parametres.EcritEntier(section, cleGrille(*this, "Nb"), static_cast<int>(colonnes.size()));
    parametres.EcritChaine(section, cleGrille(*this, "Col"), EncodeColonnes(colonnes));
    // The sort is stored by visual position too, with -1 for no sorted column; it has meaning only
    // together with the column order saved beside it.
    parametres.EcritEntier(section, cleGrille(*this, "Tri"),
                           EncodeTri(m_colonneTri < 0 ? -1 : entete->visualIndex(m_colonneTri), m_croissant));
}

QString FiltreColonneTri(const TDBGridPlus& grille, const QString& prefixe, InterfaceGestion& interface)
{
    DemandeTri demande = grille.demandeTri();
    if (const db::DataSet* ds = grille.dataset(); ds != nullptr && ds->sourceMaitre() != nullptr) {
        // A detail list sorts within its master's record: the master's fields
        // its statement takes as parameters come first.
        QStringList parametres;
        // Only the parameter names are used here, not the translated statement. A name that is not
        // a field of the master is left out of the sort.
        db::TraduitParametresNommes(ds->selectSQL(), parametres);
        for (const QString& nom : parametres) {
            if (ds->sourceMaitre()->FieldIndex(nom) >= 0) {
                demande.champsMaitre.append(nom);
            }
        }
    }
    QString clause;
    // The overload taking the request builds the clause. For a calculated field the user is
    // warned, and the clause is returned as that call left it.
    if (FiltreColonneTri(demande, prefixe, grille.OnOrderByPlus, clause) == ResultatTri::ChampCalcule) {
        interface.avertissement(msg("[bdd02]Ce champ ne peut pas servir de tri"));
    }
    return clause;
}

}  // namespace velt::saisie
