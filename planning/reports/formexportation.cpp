/*
 * Runs a three-page export dialog: pick an open window, tick and order its columns, then set the
 * text format and target file. Leaving the first page runs the chosen window's queries without
 * rows to list their columns; finishing runs them again with rows and hands the tables, the ticked
 * columns and the options to EcritExport. The list of queries built on leaving the first page is
 * shared by both steps, and each column refers to it by position. Button states are recomputed in
 * one place after each change, and code that blocks list signals relies on that call afterwards.
 * Format settings are loaded at construction and saved at destruction.
 */
#include "formexportation.h"

#include "impressionrapport.h"

#include "core/paths.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "settings/parametres.h"
#include "ui/boitesmessages.h"
#include "ui/saisie/formbase.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velt::rapports {

// Runs the query through LitTable and reshapes the result for the exporter. With avecLignes false
// the caller gets the column names without the data, which is how the list of columns is filled.
TableExport LitTableExport(db::Connexion& connexion, const QString& sql, bool avecLignes)
{
    QList<db::TypeSql> types;
    // Binary and memo fields are not exported.
    TableLignes lues = LitTable(
        connexion, sql, avecLignes,
        [](db::TypeSql type) { return type != db::TypeSql::Blob && type != db::TypeSql::Tableau; }, &types);
    TableExport t;
    t.champs = std::move(lues.champs);
    t.lignes = std::move(lues.lignes);
    for (const db::TypeSql type : std::as_const(types)) {
        // One flag per entry of types, in the same order: Texte and Variable give true, other
        // types false.
        t.texte << (type == db::TypeSql::Texte || type == db::TypeSql::Variable);
    }
    return t;
}

namespace {
// The settings section has the same name as the dialog object, so changing kNom also changes where
// the saved options are looked up.
const QString kSection = QString::fromLatin1(TFormExportation::kNom);
}

// The order matters: widgets first, then saved settings, then the three callbacks, and the window
// list last. That last call may already move to page two and run queries, so it needs the widgets
// and the erreur callback in place.
TFormExportation::TFormExportation(TParametres& parametres, db::Connexion& connexion, QWidget* parent)
    : QDialog(parent), m_parametres(parametres), m_connexion(connexion)
{
    setObjectName(QString::fromLatin1(kNom));
    setWindowTitle(QStringLiteral("Exportation"));
    m_pages = new QStackedWidget(this);

    auto* p1 = new QWidget(m_pages);
    auto* l1 = new QVBoxLayout(p1);
    l1->addWidget(new QLabel(QStringLiteral("Fenêtre contenant les données à exporter :"), p1));
    m_fenetres = new QListWidget(p1);
    l1->addWidget(m_fenetres);
    connect(m_fenetres, &QListWidget::currentRowChanged, this, [this] { actualise(); });

    auto* p2 = new QWidget(m_pages);
    auto* l2 = new QVBoxLayout(p2);
    l2->addWidget(new QLabel(QStringLiteral("Eléments à exporter :"), p2));
    auto* ligne = new QHBoxLayout;
    m_champs = new QListWidget(p2);
    ligne->addWidget(m_champs, 1);
    auto* fleches = new QVBoxLayout;
    m_haut = new QToolButton(p2);
    m_haut->setArrowType(Qt::UpArrow);
    m_bas = new QToolButton(p2);
    m_bas->setArrowType(Qt::DownArrow);
    fleches->addWidget(m_haut);
    fleches->addWidget(m_bas);
    fleches->addStretch(1);
    ligne->addLayout(fleches);
    l2->addLayout(ligne);
    connect(m_haut, &QToolButton::clicked, this, &TFormExportation::monte);
    connect(m_bas, &QToolButton::clicked, this, &TFormExportation::descend);
    connect(m_champs, &QListWidget::currentRowChanged, this, [this] { actualise(); });
    // Ticking a box arrives here as itemChanged, so unticking the last column disables the way
    // forward at once.
    connect(m_champs, &QListWidget::itemChanged, this, [this] { actualise(); });

    auto* p3 = new QWidget(m_pages);
    auto* f3 = new QFormLayout(p3);
    m_separateur = new QLineEdit(p3);
    m_separateur->setMaxLength(2);
    m_encadrement = new QLineEdit(p3);
    m_encadrement->setMaxLength(2);
    auto* fichierLigne = new QHBoxLayout;
    m_fichier = new QLineEdit(p3);
    auto* choisir = new QToolButton(p3);
    choisir->setText(QStringLiteral("..."));
    connect(choisir, &QToolButton::clicked, this, [this] {
        QString f = QFileDialog::getSaveFileName(this, windowTitle(), m_fichier->text(),
                                                 QStringLiteral("Fichier texte (*.txt *.TXT);;Tous les fichiers (*)"));
        if (!f.isEmpty()) {
            // A name chosen without a suffix gets one: "ventes" becomes "ventes.TXT", while
            // "ventes.csv" is kept. A name typed straight into the field does not pass through
            // here.
            if (QFileInfo(f).suffix().isEmpty()) {
                f += QStringLiteral(".TXT");
            }
            m_fichier->setText(f);
        }
    });
    connect(m_fichier, &QLineEdit::textChanged, m_fichier, [this](const QString& t) { m_fichier->setToolTip(t); });
    fichierLigne->addWidget(m_fichier, 1);
    fichierLigne->addWidget(choisir);
    m_entete = new QCheckBox(QStringLiteral("Entête des colonnes"), p3);
    m_ouvrir = new QCheckBox(QStringLiteral("Ouvrir le fichier"), p3);
    f3->addRow(QStringLiteral("Séparation des mots :"), m_separateur);
    f3->addRow(QStringLiteral("Encadrement des chaines :"), m_encadrement);
    f3->addRow(QStringLiteral("Fichier d'exportation :"), fichierLigne);
    f3->addRow(m_entete);
    f3->addRow(m_ouvrir);

    m_pages->addWidget(p1);
    m_pages->addWidget(p2);
    m_pages->addWidget(p3);
    m_precedent = new QPushButton(QStringLiteral("< Précédent"), this);
    m_suivant = new QPushButton(QStringLiteral("Suivant >"), this);
    m_terminer = new QPushButton(QStringLiteral("Terminer"), this);
    auto* annuler = new QPushButton(QStringLiteral("Annuler"), this);
    m_annuler = annuler;
    connect(m_precedent, &QPushButton::clicked, this, &TFormExportation::precedent);
    connect(m_suivant, &QPushButton::clicked, this, &TFormExportation::suivant);
    connect(m_terminer, &QPushButton::clicked, this, [this] {
        // The dialog closes only when termine() returns true; otherwise it stays open so the user
        // can correct the settings and try again.
        if (termine()) {
            accept();
        }
    });
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    boutons->addWidget(m_precedent);
    boutons->addWidget(m_suivant);
    boutons->addWidget(m_terminer);
    boutons->addWidget(annuler);
    auto* l = new QVBoxLayout(this);
    l->addWidget(m_pages, 1);
    l->addLayout(boutons);

    m_separateur->setText(m_parametres.LitChaine(kSection, QStringLiteral("Separateur"), QStringLiteral(";")));
    m_encadrement->setText(m_parametres.LitChaine(kSection, QStringLiteral("Encadrement"), QStringLiteral("\"")));
    m_fichier->setText(m_parametres.LitChaine(kSection, QStringLiteral("Fichier"),
                                              DossierExecutable() + QStringLiteral("Export.csv")));
    m_ouvrir->setChecked(m_parametres.LitBooleen(kSection, QStringLiteral("Ouvrir"), false));
    m_entete->setChecked(m_parametres.LitBooleen(kSection, QStringLiteral("Entete"), false));
    // User messages and file opening go through replaceable function members; these are the
    // defaults.
    message = [](const QString& t) { MessageInformation(t); };
    erreur = [](const QString& t) { MessageErreur(t); };
    ouvreFichier = [](const QString& f) { return QDesktopServices::openUrl(QUrl::fromLocalFile(f)); };
    resize(520, 420);
    rechargeFenetres();
}

// The child widgets are destroyed later, by the base class, so sauve() can still read them here.
// The options are therefore kept after a cancel too.
TFormExportation::~TFormExportation() { sauve(); }

void TFormExportation::sauve()
{
    m_parametres.EcritChaine(kSection, QStringLiteral("Separateur"), m_separateur->text());
    m_parametres.EcritChaine(kSection, QStringLiteral("Encadrement"), m_encadrement->text());
    m_parametres.EcritChaine(kSection, QStringLiteral("Fichier"), m_fichier->text());
    m_parametres.EcritBooleen(kSection, QStringLiteral("Ouvrir"), m_ouvrir->isChecked());
    m_parametres.EcritBooleen(kSection, QStringLiteral("Entete"), m_entete->isChecked());
}

// Keeps the open windows that report at least one data set. When requetes is given it is filled in
// step with the result, so requetes[i] belongs to window i; each window contributes at most its
// first ten queries.
QList<saisie::TFormBase*> TFormExportation::candidates(QList<QStringList>* requetes) const
{
    QList<saisie::TFormBase*> r;
    for (saisie::TFormBase* f : saisie::TFormBase::fenetresOuvertes()) {
        QStringList q;
        if (f->DataSetsAExporter(q) > 0) {
            r << f;
            if (requetes != nullptr) {
                *requetes << q.mid(0, 10);
            }
        }
    }
    return r;
}

void TFormExportation::rechargeFenetres()
{
    // The selection is restored by title, since the list is rebuilt from nothing. With no current
    // row, the title last used to build the columns is tried instead.
    const QString avant = m_fenetres->currentItem() != nullptr ? m_fenetres->currentItem()->text() : m_choisie;
    // Without the block, clearing and refilling would call actualise() on a half-built list.
    m_fenetres->blockSignals(true);
    m_fenetres->clear();
    for (saisie::TFormBase* f : candidates()) {
        m_fenetres->addItem(f->windowTitle());
    }
    const auto trouve = m_fenetres->findItems(avant, Qt::MatchExactly);
    m_fenetres->setCurrentRow(trouve.isEmpty() ? -1 : m_fenetres->row(trouve.first()));
    m_fenetres->blockSignals(false);
    m_seule = m_fenetres->count() == 1;
    // With a single candidate there is nothing to choose, so the dialog goes straight to the
    // columns. The page test keeps a later refresh from rebuilding them and losing the user's
    // ticks and order. suivant() updates the buttons itself, hence the return.
    if (m_seule && page() == 1) {
        m_fenetres->setCurrentRow(0);
        suivant();
        return;
    }
    actualise();
}

void TFormExportation::showEvent(QShowEvent* event)
{
    // Each showing starts with the choice of the window.
    m_pages->setCurrentIndex(0);
    // Comes after the return to page one, because the automatic step for a single window is taken
    // only from there.
    rechargeFenetres();
    QDialog::showEvent(event);
}

void TFormExportation::changeEvent(QEvent* event)
{
    // Windows may have opened or closed while the dialog was inactive, so the list is refreshed
    // when it becomes active again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        rechargeFenetres();
    }
    QDialog::changeEvent(event);
}

// Pages are counted from 1 here, while the stacked widget counts from 0.
int TFormExportation::page() const { return m_pages->currentIndex() + 1; }

// Rebuilds the column list and m_requetes for the selected window, with each column ticked.
// Signals stay blocked throughout, so the caller must call actualise() afterwards, as suivant()
// does.
void TFormExportation::construitChamps()
{
    m_champs->blockSignals(true);
    m_champs->clear();
    m_requetes.clear();
    m_choisie = m_fenetres->currentItem() != nullptr ? m_fenetres->currentItem()->text() : QString();
    QList<QStringList> requetes;
    // The windows are asked again rather than remembered, so the queries are those they give now.
    // If the title is no longer found, m_requetes stays empty and so does the column list.
    const QList<saisie::TFormBase*> f = candidates(&requetes);
    for (int i = 0; i < f.size(); ++i) {
        if (f.at(i)->windowTitle() == m_choisie) {
            m_requetes = requetes.at(i);
            break;
        }
    }
    try {
        for (int n = 0; n < m_requetes.size(); ++n) {
            // The fields alone: the query runs, no row is read.
            const TableExport t = LitTableExport(m_connexion, m_requetes.at(n), false);
            for (int k = 0; k < t.champs.size(); ++k) {
                auto* item = new QListWidgetItem(t.champs.at(k), m_champs);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Checked);
                // The pair (query n, column k) travels with the item when it is moved. termine()
                // reads the tables in the order of m_requetes, so the pair still finds its column:
                // (1, 2) is the third column of the second query.
                item->setData(Qt::UserRole, n);
                item->setData(Qt::UserRole + 1, k);  // by place: two columns may share a name
            }
        }
    } catch (const db::ErreurBase& e) {
        // A failing query stops the loop; columns already added from earlier queries remain in the
        // list.
        erreur(e.message());
    }
    m_champs->setCurrentRow(m_champs->count() > 0 ? 0 : -1);
    m_champs->blockSignals(false);
}

void TFormExportation::actualise()
{
    const int p = page();
    bool coche = false;
    for (int i = 0; i < m_champs->count(); ++i) {
        coche = coche || m_champs->item(i)->checkState() == Qt::Checked;
    }
    // Page one needs a selected window; pages two and three need at least one ticked column.
    const bool valide = p == 1 ? m_fenetres->currentRow() >= 0 : coche;
    m_suivant->setVisible(p < 3);
    m_terminer->setVisible(p == 3);
    m_suivant->setEnabled(p < 3 && valide);
    m_terminer->setEnabled(p == 3 && valide);
    // With a single window, going back is disabled, as page one was skipped for lack of a choice.
    m_precedent->setEnabled(p > 1 && !m_seule && !m_ecriture);
    m_annuler->setEnabled(!m_ecriture);
    const int r = m_champs->currentRow();
    m_haut->setEnabled(r > 0);
    m_bas->setEnabled(r >= 0 && r < m_champs->count() - 1);
}

void TFormExportation::suivant()
{
    const int p = page();
    if (p >= 3 || (p == 1 && m_fenetres->currentRow() < 0)) {
        return;
    }
    if (p == 1) {
        // Done only when leaving page one, so moving between pages two and three keeps the ticks
        // and the order.
        construitChamps();
    }
    // The 1-based page number is also the 0-based index of the next page: from page 1, index 1
    // shows page 2.
    m_pages->setCurrentIndex(p);
    actualise();
}

void TFormExportation::precedent()
{
    if (page() > 1) {
        // Minus one for the previous page and one more for the 0-based index: page 3 gives index
        // 1, which is page 2.
        m_pages->setCurrentIndex(page() - 2);
    }
    actualise();
}

void TFormExportation::monte()
{
    const int r = m_champs->currentRow();
    if (r <= 0) {
        return;
    }
    // Taking the item out changes the current row, so signals wait until the item is back and
    // selected again.
    m_champs->blockSignals(true);
    // takeItem() hands the item over with its tick and its data, and insertItem() gives it back to
    // the list; between the two the list does not own it.
    QListWidgetItem* item = m_champs->takeItem(r);
    m_champs->insertItem(r - 1, item);
    m_champs->setCurrentRow(r - 1);
    m_champs->blockSignals(false);
    actualise();
}

void TFormExportation::descend()
{
    const int r = m_champs->currentRow();
    if (r < 0 || r >= m_champs->count() - 1) {
        return;
    }
    m_champs->blockSignals(true);
    QListWidgetItem* item = m_champs->takeItem(r);
    // After the removal the following items have moved up by one, so r + 1 lands just past the old
    // neighbour. With A, B, C and r = 0: B, C remain, and A inserted at 1 gives B, A, C.
    m_champs->insertItem(r + 1, item);
    m_champs->setCurrentRow(r + 1);
    m_champs->blockSignals(false);
    actualise();
}

// Writes the export and reports its outcome to the user; the result tells the caller whether to
// close the dialog.
bool TFormExportation::termine()
{
    const QString nom = m_fichier->text().trimmed();
    if (nom.isEmpty()) {
        erreur(QStringLiteral("Vous devez indiquer un fichier d'exportation.\n\rExportation annulée"));
        m_fichier->setFocus();
        return false;
    }
    QFile f(nom);
    // Opened before the queries run, so a path that cannot be written is reported without reading
    // any data.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        erreur(QStringLiteral("Impossible de créer le fichier \"%1\"\n\rExportation annulée").arg(nom));
        return false;
    }
    // While it writes, nothing else; whatever happens, everything back after.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_ecriture = true;
    actualise();
    // Must follow actualise(), which enables this button on page three whenever a column is ticked
    // and does not look at m_ecriture for it.
    m_terminer->setEnabled(false);
    struct Retour {
        TFormExportation& f;
        ~Retour()
        {
            // Cleared before actualise(), which reads it to enable the Back and Cancel buttons
            // again.
            f.m_ecriture = false;
            QApplication::restoreOverrideCursor();
            f.actualise();
        }
    };
    bool ecrit = false;
    QString faute;
    try {
        // Local to the try block, so it is undone before a catch handler runs and before any
        // message appears: the user never meets a message box under the wait cursor.
        const Retour retour{*this};
        QList<TableExport> tables;
        // Each query is read, even one with no ticked column, so that positions in tables match
        // the query numbers stored in the items.
        for (const QString& sql : std::as_const(m_requetes)) {
            tables << LitTableExport(m_connexion, sql, true);
        }
        QList<ChampExport> champs;
        // The order of the list is the order of the exported columns, whichever query they come
        // from.
        for (int i = 0; i < m_champs->count(); ++i) {
            const QListWidgetItem* item = m_champs->item(i);
            if (item->checkState() != Qt::Checked) {
                continue;
            }
            champs << ChampExport{item->data(Qt::UserRole).toInt(), item->data(Qt::UserRole + 1).toInt()};
        }
        OptionsExport o;
        o.separateur = m_separateur->text();
        o.encadrement = m_encadrement->text();
        o.entete = m_entete->isChecked();
        ecrit = EcritExport(f, tables, champs, o);
        if (!ecrit) {
            // Taken before close(), which resets the file's error text.
            faute = f.errorString();
        }
    } catch (const db::ErreurBase& e) {
        faute = e.message();
    } catch (const std::exception& e) {
        faute = QString::fromUtf8(e.what());
    }
    // Closed before the file may be opened by another program, so buffered data has been passed on
    // by then.
    f.close();
    QApplication::beep();
    if (!ecrit) {
        erreur(QStringLiteral("Erreur pendant l'exportation avec le message :\r\n") + faute);
        return false;
    }
    message(QStringLiteral("Exportation terminée."));
    // Returning false here does not mean that the export failed: the file is written, but the
    // dialog stays open.
    if (m_ouvrir->isChecked() && !ouvreFichier(nom)) {
        erreur(QStringLiteral("Impossible d'ouvrir le fichier \"%1\"").arg(nom));
        return false;
    }
    return true;
}

}  // namespace velt::rapports
