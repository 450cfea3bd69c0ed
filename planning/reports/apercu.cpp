/*
 * Turns a report into pages that can be viewed, printed or saved as PDF. A source lays pages out
 * one at a time and keeps them, so that a page can be drawn again at another size or on another
 * device. The preview pulls pages from its source on a timer, and its navigation and zoom change a
 * few fields that one refresh method then copies to the controls and the page widget. Printing and
 * saving wait until the source is finished. The preparation dialog gets the source from a
 * callback, then either hands it to a preview or makes the pages itself and prints them.
 */
#include "apercu.h"

#include "core/messages.h"
#include "ui/boitesmessages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace velt::rapports {

// --- The report as a source of pages --------------------------------------------

SourceRapport::SourceRapport(std::unique_ptr<ModeleRapport> modele, std::unique_ptr<DonneesRapport> donnees,
                             const Environnement& environnement)
    : m_modele(std::move(modele)), m_donnees(std::move(donnees))
{
    // Built from the members because the parameters are already moved from and null here. The
    // layout is given references to both objects, so they must live as long as it does: they are
    // declared before m_mise and therefore destroyed after it.
    m_mise = std::make_unique<MiseEnPage>(*m_modele, *m_donnees, environnement);
}

SourceRapport::~SourceRapport() = default;

// If the layout throws, nothing has been added yet: the pages already made stay valid and m_finie
// stays false.
bool SourceRapport::genereSuivante()
{
    if (m_finie) {
        return false;
    }
    PageRapport p;
    if (!m_mise->pageSuivante(p)) {
        m_finie = true;
        return false;
    }
    m_pages.push_back(std::move(p));
    // Asking now lets finie() turn true together with the last page, without a further call that
    // yields nothing. That call still returns true, since it did make a page.
    m_finie = m_mise->terminee();
    return true;
}

QPageLayout SourceRapport::miseEnPage() const
{
    // With zero margins the paintable area is the whole sheet, so code that sizes itself from this
    // layout covers the full page.
    return QPageLayout(QPageSize(m_modele->taille), m_modele->orientation, QMarginsF());
}

void SourceRapport::dessine(QPainter& p, int index, const QRectF& cible)
{
    // at() throws on an index outside the pages made so far. A negative index becomes a huge
    // unsigned one and is refused too.
    DessinePage(p, m_pages.at(static_cast<std::size_t>(index)), m_modele->taillePage(), cible);
}

// Prints the pages that exist at the time of the call, so the source must be finished first.
// Throws ErreurRapport when the printer can't be opened, and otherwise returns the number of
// pages.
int ImprimeSource(SourcePages& source, QPrinter& imprimante)
{
    QPainter p;
    if (!p.begin(&imprimante)) {
        throw ErreurRapport(QStringLiteral("Impossible d'écrire sur l'imprimante"));
    }
    for (int i = 0; i < source.nbPages(); ++i) {
        // begin() has already opened the first sheet, so a new one is needed only between pages:
        // three pages make two calls. Calling it for page 0 would put out a blank sheet first.
        if (i > 0) {
            imprimante.newPage();
        }
        // The full sheet in printer pixels, margins included; the report page is drawn to fill it,
        // whatever paper the printer is set to.
        const QRectF page = imprimante.pageLayout().fullRectPixels(imprimante.resolution());
        source.dessine(p, i, QRectF(QPointF(0, 0), page.size()));
    }
    p.end();
    return source.nbPages();
}

// --- The page on screen -------------------------------------------------------------

class PageApercu : public QWidget {
public:
    // The opaque attribute tells Qt not to clear the background, so paintEvent must cover the
    // whole widget itself, which its first fillRect does.
    explicit PageApercu(TFormApercu& apercu) : m_apercu(apercu) { setAttribute(Qt::WA_OpaquePaintEvent); }

    // The page's size on screen at a zoom, in pixels.
    QSize taille(double zoom) const
    {
        const QSizeF mm = m_apercu.source().miseEnPage().fullRect(QPageLayout::Millimeter).size();
        // Pixels per millimetre at this zoom. On a 96 dpi screen at 100 % that is about 3.78, so
        // an A4 portrait page of 210 by 297 mm gives 793 by 1122 once truncated.
        const double px = logicalDpiX() / 25.4 * zoom / 100.0;
        return QSize(static_cast<int>(mm.width() * px), static_cast<int>(mm.height() * px));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        // The current page index is 0 even when there is no page, and drawing it would then be out
        // of range.
        if (m_apercu.source().nbPages() == 0) {
            return;
        }
        const QSize t = taille(m_apercu.zoom());
        const QRectF page(QPointF((width() - t.width()) / 2.0, 8), QSizeF(t));
        // The shadow, shifted by 3 pixels; it comes first so that the page is drawn over it.
        p.fillRect(page.translated(3, 3), QColor(0, 0, 0, 80));
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        m_apercu.source().dessine(p, m_apercu.pageCourante(), page);
    }

private:
    TFormApercu& m_apercu;
};

// --- The preview ------------------------------------------------------------------

TFormApercu::TFormApercu(std::unique_ptr<SourcePages> source, const QString& titre, QWidget* parent)
    : QWidget(parent, Qt::Window), m_source(std::move(source)), m_titre(titre)
{
    setObjectName(QStringLiteral("FormApercu"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* barre = new QToolBar(this);
    // Adds a button and files its action in m_actions under `nom`. actualise, setZoom and the fit
    // methods look actions up by these exact strings and use the result unchecked, so a renamed
    // action must be renamed there too.
    const auto ajoute = [&](const QString& nom, const QString& texte, QStyle::StandardPixmap icone,
                            const std::function<void()>& f) {
        QAction* a = barre->addAction(style()->standardIcon(icone), texte, this, f);
        a->setObjectName(nom);
        a->setToolTip(texte);
        m_actions.insert(nom, a);
        return a;
    };
    ajoute(QStringLiteral("Premiere"), QStringLiteral("Première page"), QStyle::SP_MediaSkipBackward,
           [this] { montrePage(0); });
    // No bounds check is needed here or in the other navigation buttons: montrePage clamps the
    // index.
    ajoute(QStringLiteral("Precedente"), QStringLiteral("Page précédente"), QStyle::SP_MediaSeekBackward,
           [this] { montrePage(m_page - 1); });
    m_numero = new QSpinBox(barre);
    m_numero->setToolTip(QStringLiteral("Aller à la page spécifiée"));
    m_numero->setMinimum(1);
    // The box counts from 1 and the pages from 0. editingFinished waits for Enter or loss of
    // focus; following each keystroke would jump to page 1 while the user is typing 12.
    connect(m_numero, &QSpinBox::editingFinished, this, [this] { montrePage(m_numero->value() - 1); });
    barre->addWidget(m_numero);
    ajoute(QStringLiteral("Suivante"), QStringLiteral("Page suivante"), QStyle::SP_MediaSeekForward,
           [this] { montrePage(m_page + 1); });
    ajoute(QStringLiteral("Derniere"), QStringLiteral("Dernière page"), QStyle::SP_MediaSkipForward,
           [this] { montrePage(m_source->nbPages() - 1); });
    barre->addSeparator();
    ajoute(QStringLiteral("ZoomPage"), QStringLiteral("Zoom pour voir toute la page"), QStyle::SP_TitleBarMaxButton,
           [this] { zoomPage(); })
        ->setCheckable(true);
    ajoute(QStringLiteral("ZoomLargeur"), QStringLiteral("Zoom pour voir toute la largeur"),
           QStyle::SP_ToolBarHorizontalExtensionButton, [this] { zoomLargeur(); })
        ->setCheckable(true);
    ajoute(QStringLiteral("ZoomNormal"), QStringLiteral("Zoom normal"), QStyle::SP_DesktopIcon, [this] {
        m_ajustement = Ajustement::Libre;
        setZoom(100);
        // setZoom has just unchecked the three zoom modes, so the mark has to be set again after
        // it.
        m_actions.value(QStringLiteral("ZoomNormal"))->setChecked(true);
    })->setCheckable(true);
    ajoute(QStringLiteral("ZoomPlus"), QStringLiteral("Augmenter le niveau de zoom"), QStyle::SP_ArrowUp, [this] {
        // Leaves the fit mode, otherwise the next resize of the window would replace the zoom
        // chosen here.
        m_ajustement = Ajustement::Libre;
        setZoom(m_zoom + 10);
    });
    ajoute(QStringLiteral("ZoomMoins"), QStringLiteral("Réduire le niveau de zoom"), QStyle::SP_ArrowDown, [this] {
        m_ajustement = Ajustement::Libre;
        setZoom(m_zoom - 10);
    });
    m_niveau = new QSpinBox(barre);
    m_niveau->setToolTip(QStringLiteral("Niveau de zoom"));
    m_niveau->setRange(10, 500);
    m_niveau->setSuffix(QStringLiteral(" %"));
    connect(m_niveau, &QSpinBox::editingFinished, this, [this] {
        m_ajustement = Ajustement::Libre;
        setZoom(m_niveau->value());
    });
    barre->addWidget(m_niveau);
    barre->addSeparator();
    ajoute(QStringLiteral("Configuration"), QStringLiteral("Configuration de l'imprimante"),
           QStyle::SP_FileDialogDetailedView, [this] { configureImprimante(); });
    ajoute(QStringLiteral("Imprimer"), QStringLiteral("Imprimer"), QStyle::SP_DialogApplyButton, [this] { imprime(); });
    m_copies = new QSpinBox(barre);
    m_copies->setToolTip(QStringLiteral("Nombre de copie à imprimer."));
    m_copies->setRange(1, 999);
    m_copies->setValue(1);
    barre->addWidget(m_copies);
    ajoute(QStringLiteral("Enregistrer"), QStringLiteral("Enregistrer en PDF"), QStyle::SP_DialogSaveButton,
           [this] { enregistre(); });
    barre->addSeparator();
    m_format = new QLabel(barre);
    barre->addWidget(m_format);

    m_vue = new PageApercu(*this);
    m_defilement = new QScrollArea(this);
    // The scroll area doesn't resize its widget by default, so the view's size is set in
    // actualise.
    m_defilement->setWidget(m_vue);
    m_defilement->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_defilement->setBackgroundRole(QPalette::Dark);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(barre);
    l->addWidget(m_defilement, 1);
    resize(1000, 760);

    // Escape closes the preview whichever of its controls has the focus.
    auto* fermer = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(fermer, &QShortcut::activated, this, &QWidget::close);
    // With a zero interval the timer fires each time the event loop has nothing else waiting, so
    // pages are made between user events.
    m_generation.setInterval(0);
    connect(&m_generation, &QTimer::timeout, this, &TFormApercu::genere);
    // The first page is made before the window shows, the others while it is open.
    if (!m_source->finie() && m_source->nbPages() == 0) {
        m_source->genereSuivante();
    }
    if (!m_source->finie()) {
        m_generation.start();
    }
    // Must come after the actions, spin boxes and view are created, since it goes through setZoom
    // to actualise, which uses them all.
    zoomPage();
    // zoomPage returns without refreshing when the page size is empty; this call fills the
    // controls in that case too.
    actualise();
}

// Defined here because the header only forward-declares QPrinter, and deleting m_imprimante needs
// the complete type.
TFormApercu::~TFormApercu() = default;

// Returns null for an unknown name.
QAction* TFormApercu::action(const QString& nom) const { return m_actions.value(nom); }

void TFormApercu::genere()
{
    // Pages for a few milliseconds at a time: the window keeps answering.
    QElapsedTimer t;
    t.start();
    try {
        // The time is checked only between pages, so a page once started is completed. With pages
        // of 12 ms, they start at 0, 12 and 24 ms and the pass ends at 36.
        while (!m_source->finie() && t.elapsed() < 30) {
            if (!m_source->genereSuivante()) {
                break;
            }
            Q_EMIT pageAjoutee(m_source->nbPages());
        }
    } catch (const std::exception& e) {
        // Stopped before the error is reported, so that no further tick asks the failed source for
        // another page.
        m_generation.stop();
        if (!m_enErreur) {
            m_enErreur = true;
            const QString message =
                QStringLiteral("Erreur dans la création du rapport : \r\n") + QString::fromUtf8(e.what());
            if (surErreur) {
                surErreur(message);
            } else {
                MessageErreur(message);
            }
            // WA_DeleteOnClose deletes the window later, from the event loop, so returning through
            // this method is still valid.
            close();
        }
        return;
    }
    if (m_source->finie()) {
        m_generation.stop();
        Q_EMIT generationFinie();
    }
    actualise();
}

// Blocks until the source is done. Unlike genere, it emits no signal and lets a page's exception
// reach the caller.
void TFormApercu::termine()
{
    while (!m_source->finie() && m_source->genereSuivante()) {
    }
    m_generation.stop();
    actualise();
}

void TFormApercu::montrePage(int index)
{
    const int n = m_source->nbPages();
    // With no page the upper bound below would be -1, under the lower one, which std::clamp
    // doesn't allow.
    if (n == 0) {
        return;
    }
    // Out-of-range requests stop at the nearest end: with 5 pages, index 7 shows index 4 and -1
    // shows 0.
    m_page = std::clamp(index, 0, n - 1);
    actualise();
    m_defilement->verticalScrollBar()->setValue(0);
}

// Clamps the zoom and unchecks the zoom modes, but leaves m_ajustement alone: callers set the mode
// themselves, and check their own action after this call.
void TFormApercu::setZoom(double pourcent)
{
    m_zoom = std::clamp(pourcent, 10.0, 500.0);
    for (const char* nom : {"ZoomPage", "ZoomLargeur", "ZoomNormal"}) {
        m_actions.value(QLatin1String(nom))->setChecked(false);
    }
    actualise();
}

void TFormApercu::zoomPage()
{
    // The 24 pixels cover the 16 that actualise adds around the page and leave 8 spare, so a
    // fitted page needs no scroll bars.
    const QSize ecran = m_defilement->viewport()->size() - QSize(24, 24);
    const QSize cent = m_vue->taille(100);
    if (cent.isEmpty()) {
        return;
    }
    // The tighter direction wins. For a 1000 by 700 viewport and a page of 793 by 1122 at 100 %,
    // the width allows 976/793, about 123 %, and the height 676/1122, about 60.2 %, so the zoom is
    // 60.2 %.
    setZoom(std::min(100.0 * ecran.width() / cent.width(), 100.0 * ecran.height() / cent.height()));
    m_ajustement = Ajustement::Page;
    m_actions.value(QStringLiteral("ZoomPage"))->setChecked(true);
}

void TFormApercu::zoomLargeur()
{
    const QSize cent = m_vue->taille(100);
    if (cent.isEmpty()) {
        return;
    }
    // Only the width counts, so a tall page may run below the viewport and be scrolled.
    setZoom(100.0 * (m_defilement->viewport()->width() - 24) / cent.width());
    m_ajustement = Ajustement::Largeur;
    m_actions.value(QStringLiteral("ZoomLargeur"))->setChecked(true);
}

QString TFormApercu::libelleFormat() const
{
    const QPageLayout l = m_source->miseEnPage();
    const QSizeF mm = l.fullRect(QPageLayout::Millimeter).size();
    // Height comes before width: A4 portrait starts with "297.0*210.0". The full rectangle follows
    // the orientation, so landscape starts with "210.0*297.0".
    return QStringLiteral("%1*%2 (%3, %4)")
        .arg(mm.height(), 0, 'f', 1)
        .arg(mm.width(), 0, 'f', 1)
        .arg(l.orientation() == QPageLayout::Landscape ? msg("[aper07]paysage") : msg("[aper08]portrait"),
             l.pageSize().name());
}

// Brings the controls, title and view in line with the source, m_page and m_zoom. To be called
// after any of them changes. Its setValue calls don't emit editingFinished, so they don't come
// back as user input.
void TFormApercu::actualise()
{
    const int n = m_source->nbPages();
    const bool finie = m_source->finie();
    m_actions.value(QStringLiteral("Premiere"))->setEnabled(m_page > 0);
    m_actions.value(QStringLiteral("Precedente"))->setEnabled(m_page > 0);
    // With no page yet, n - 1 is -1 and both forward buttons stay disabled.
    m_actions.value(QStringLiteral("Suivante"))->setEnabled(m_page < n - 1);
    m_actions.value(QStringLiteral("Derniere"))->setEnabled(m_page < n - 1);
    m_numero->setEnabled(n >= 2);
    // The maximum goes before the value, because a spin box cuts a value down to its current
    // maximum.
    m_numero->setMaximum(std::max(1, n));
    m_numero->setValue(m_page + 1);
    // Only the display is rounded: a fitted zoom of 60.25 shows as 60 while m_zoom keeps the
    // fraction.
    m_niveau->setValue(static_cast<int>(std::lround(m_zoom)));
    m_actions.value(QStringLiteral("Imprimer"))->setEnabled(finie);
    m_actions.value(QStringLiteral("Configuration"))->setEnabled(finie);
    m_actions.value(QStringLiteral("Enregistrer"))->setEnabled(finie);
    m_format->setText(libelleFormat());
    const QString etat = finie ? msg("[aper04](fini)") : msg("[aper03](en cours)");
    setWindowTitle(m_titre + QStringLiteral(" -=- ") + QString::number(n) + u' ' +
                   (n <= 1 ? msg("[aper09]page") : msg("[aper10]pages")) + u' ' + etat);
    const QSize t = m_vue->taille(m_zoom);
    // At least as wide as the viewport, so that paintEvent can centre a narrow page; the 16 pixels
    // of height are the 8 above the page and 8 below.
    m_vue->resize(std::max(t.width() + 16, m_defilement->viewport()->width()), t.height() + 16);
    // Going to another page of the same size doesn't resize the view, so the repaint must be asked
    // for.
    m_vue->update();
}

void TFormApercu::montre()
{
    if (const QScreen* ecran = QGuiApplication::primaryScreen()) {
        setGeometry(ecran->availableGeometry());
    }
    showMaximized();
    raise();
    activateWindow();
}

void TFormApercu::setImprimante(const QString& nom)
{
    m_imprimante = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The case is ignored, so "Bilan.PDF" also goes to a file; other names are taken as a
    // printer's.
    if (nom.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        m_imprimante->setOutputFormat(QPrinter::PdfFormat);
        m_imprimante->setOutputFileName(nom);
    } else {
        m_imprimante->setPrinterName(nom);
    }
}

void TFormApercu::configureImprimante()
{
    if (!m_imprimante) {
        m_imprimante = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    // Until the user has accepted the dialog once, it opens on the report's own page; afterwards
    // it opens on the printer's settings.
    if (!m_imprimanteReglee) {
        m_imprimante->setPageLayout(m_source->miseEnPage());
    }
    QPageSetupDialog dialogue(m_imprimante.get(), this);
    // exec() must stay on the left: once the flag is true, the other order would skip the dialog.
    // The second operand keeps an earlier acceptance when the dialog is later cancelled.
    m_imprimanteReglee = dialogue.exec() == QDialog::Accepted || m_imprimanteReglee;
}

// Recomputes the zoom for the window's present size in the two fit modes; a zoom chosen by hand is
// left as it is.
void TFormApercu::ajuste()
{
    if (m_ajustement == Ajustement::Page) {
        zoomPage();
    } else if (m_ajustement == Ajustement::Largeur) {
        zoomLargeur();
    }
}

void TFormApercu::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ajuste();  // the window opens fitted to its page, whatever its size then
}

void TFormApercu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ajuste();
}

void TFormApercu::imprime()
{
    if (!m_source->finie()) {
        return;
    }
    if (!m_imprimante) {
        m_imprimante = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    QPrinter& imprimante = *m_imprimante;
    // In full-page mode the painter's origin is the corner of the paper rather than of the
    // printable area, which is where ImprimeSource places each page.
    imprimante.setFullPage(true);
    // The report's page, unless the user set the printer up: the pages are
    // then scaled to the printer's.
    if (!m_imprimanteReglee) {
        imprimante.setPageLayout(m_source->miseEnPage());
    }
    imprimante.setCopyCount(m_copies->value());
    if (!imprimante.isValid()) {
        MessageErreur(QStringLiteral("Aucune imprimante n'est disponible"));
        return;
    }
    try {
        ImprimeSource(*m_source, imprimante);
    } catch (const ErreurRapport& e) {
        MessageErreur(e.message());
    }
}

// Returns false when the report is unfinished, the file can't be opened for writing, or the
// painter fails to end.
bool TFormApercu::enregistrePdf(const QString& chemin)
{
    if (!m_source->finie()) {
        return false;
    }
    QPdfWriter pdf(chemin);
    pdf.setPageLayout(m_source->miseEnPage());
    // Set before the drawing, since the writer's width and height below depend on it: A4 portrait
    // at 300 dpi is about 2480 by 3508 units.
    pdf.setResolution(300);
    pdf.setTitle(m_titre);
    pdf.setCreator(QCoreApplication::applicationName());
    QPainter p;
    if (!p.begin(&pdf)) {
        return false;
    }
    for (int i = 0; i < m_source->nbPages(); ++i) {
        if (i > 0) {
            pdf.newPage();
        }
        m_source->dessine(p, i, QRectF(0, 0, pdf.width(), pdf.height()));
    }
    return p.end();
}

void TFormApercu::enregistre()
{
    QString chemin =
        QFileDialog::getSaveFileName(this, QStringLiteral("Enregistrer le rapport"), m_titre + QStringLiteral(".pdf"),
                                     QStringLiteral("Document PDF (*.pdf)"));
    // An empty path means the user cancelled, which is not an error.
    if (chemin.isEmpty()) {
        return;
    }
    if (!chemin.contains(u'.')) {
        chemin += QStringLiteral(".pdf");
    }
    if (!enregistrePdf(chemin)) {
        MessageErreur(QStringLiteral("Impossible d'enregistrer le fichier : %1").arg(chemin));
    }
}

void TFormApercu::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_PageDown:
            montrePage(m_page + 1);
            return;
        case Qt::Key_PageUp:
            montrePage(m_page - 1);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TFormApercu::closeEvent(QCloseEvent* event)
{
    // The deletion that follows a close is deferred, so without this the timer could still make
    // pages for a closed window.
    m_generation.stop();
    QWidget::closeEvent(event);
}

// --- The printout's preparation -------------------------------------------------------

TFormPreparationRapport::TFormPreparationRapport(Sortie sortie, QWidget* parent) : QDialog(parent), m_sortie(sortie)
{
    setObjectName(QStringLiteral("FormPreparationRapport"));
    setWindowTitle(QStringLiteral("Rapport"));
    m_message = new QLabel(msg("[prer03]Création du rapport..."), this);
    m_message->setMinimumWidth(260);
    m_bouton = new QPushButton(msg("[prer02]&Annuler"), this);
    // Stays disabled until prepare() is under way and can take the cancellation into account.
    m_bouton->setEnabled(false);
    connect(m_bouton, &QPushButton::clicked, this, &TFormPreparationRapport::annuler);
    auto* l = new QVBoxLayout(this);
    l->addWidget(m_message);
    l->addWidget(m_bouton, 0, Qt::AlignRight);
}

void TFormPreparationRapport::annuler()
{
    // The flag is what stops prepare(): its page loop and its tests read it, while reject() only
    // hides the dialog and sets its result.
    m_annule = true;
    m_message->setText(msg("[prer01]Annulation du rapport ...."));
    // The pointer is a QPointer, so it is null again once the preview has closed and deleted
    // itself.
    if (m_apercu) {
        m_apercu->close();
    }
    reject();
}

void TFormPreparationRapport::keyPressEvent(QKeyEvent* event)
{
    // QDialog's own handling of Escape only rejects the dialog; m_annule would stay false and the
    // page loop would run on.
    if (event->key() == Qt::Key_Escape && m_bouton->isEnabled()) {
        annuler();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The dialog is shown without exec(), so this method runs the work itself and returns the code
// left by accept() or reject(). In preview mode `imprimante` is not used.
int TFormPreparationRapport::prepare(const std::function<std::unique_ptr<SourcePages>()>& remplit, const QString& titre,
                                     QPrinter* imprimante)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    show();
    // Lets the dialog appear before the callback, which holds this thread until it returns.
    QCoreApplication::processEvents();
    m_message->setText(m_sortie == Sortie::Apercu ? msg("[prer05]Préparation du rapport...")
                                                  : msg("[prer06]Impression du rapport..."));
    m_bouton->setEnabled(true);
    std::unique_ptr<SourcePages> source;
    try {
        source = remplit();
    } catch (const std::exception& e) {
        // Each way out of the callback undoes the single override set above; here it comes before
        // the message, so that no wait cursor covers it.
        QApplication::restoreOverrideCursor();
        QApplication::beep();
        MessageErreur(QString::fromUtf8(e.what()));
        reject();
        return result();
    }
    QApplication::restoreOverrideCursor();
    // A null source is the callback's refusal. The flag can be set by now if events were processed
    // while it ran.
    if (!source || m_annule) {
        reject();
        return result();
    }
    if (m_sortie == Sortie::Apercu) {
        // The preview has no parent and deletes itself on closing. The dialog is accepted at once,
        // while the remaining pages are made by the preview's own timer.
        m_apercu = new TFormApercu(std::move(source),
                                   titre.isEmpty() ? msg("[prer04]Génération du rapport en cours ...") : titre);
        m_apercu->montre();
        accept();
        return result();
    }
    while (!source->finie() && !m_annule) {
        source->genereSuivante();
        // Delivers clicks and keys between two pages; without it Annuler could not interrupt the
        // loop.
        QCoreApplication::processEvents();
    }
    // Without a printer the pages are still made and the dialog is accepted, but nothing is
    // printed.
    if (!m_annule && imprimante != nullptr) {
        ImprimeSource(*source, *imprimante);
    }
    m_annule ? reject() : accept();
    return result();
}

}  // namespace velt::rapports
