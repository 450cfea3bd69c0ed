/*
 * Holds the input side of a data window: numeric boxes that filter keys, the binding of controls
 * to dataset fields, the check of mandatory controls, and a gauge. LiaisonChamps carries data both
 * ways: dataset signals lead to affiche, which fills the controls, while a user's edit opens the
 * modification and is stored in the record. Text that does not convert waits in its Lien until
 * ecritSaisies tries again at AvantValidation. m_affichage marks the writes made here, so that
 * ligneModifiee does not redraw the controls because of them.
 */
#include "ui/saisie/controles.h"

#include "db/dataset.h"
#include "settings/parametres.h"
#include "ui/boitesmessages.h"
#include "ui/couleurs.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace velt::saisie {

void InterfaceGestionFenetre::avertissement(const QString& texte) { MessageAvertissement(texte); }
void InterfaceGestionFenetre::information(const QString& texte) { MessageInformation(texte); }
bool InterfaceGestionFenetre::question(const QString& texte) { return QuestionAvertissement(texte); }
void InterfaceGestionFenetre::bip() { QApplication::beep(); }
void InterfaceGestionFenetre::attente(bool debut)
{
    // Qt stacks override cursors, so each call with true needs one with false, or the wait cursor
    // stays.
    if (debut) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// --- numeric boxes ----------------------------------------------------------

TEditNumerique::TEditNumerique(TypeBoite type, QWidget* parent) : QLineEdit(parent), m_type(type) {}

// Read from the default locale at each call; decimalPoint may be a string, of which the first
// character is used.
QChar TEditNumerique::separateur() const { return QLocale().decimalPoint().at(0); }

void TEditNumerique::keyPressEvent(QKeyEvent* event)
{
    const QString t = event->text();
    // Arrows, Backspace and Ctrl or Alt combinations carry no single printable character to judge,
    // so they go straight to QLineEdit.
    if (t.size() != 1 || !t.at(0).isPrint() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    TexteSaisi s;
    s.texte = text();
    s.curseur = cursorPosition();
    // selectionStart is -1 when nothing is selected, hence the cursor as an empty selection's
    // start.
    s.debutSelection = hasSelectedText() ? selectionStart() : cursorPosition();
    s.longueurSelection = static_cast<int>(selectedText().size());
    // The filter has three answers: null refuses the key, the same character accepts it, and a
    // different one is to be typed in its place.
    const QChar c = FiltreTouche(m_type, s, t.at(0), separateur());
    if (c.isNull()) {
        QApplication::beep();
        event->accept();
        return;
    }
    if (c == t.at(0)) {
        QLineEdit::keyPressEvent(event);
    } else {
        // The event still holds the original character, so it cannot be passed on; insert replaces
        // the selection just as typing does.
        insert(QString(c));
    }
}

double TEditReel::Valeur() const { return LitReel(text(), separateur()); }

void TEditReel::setValeur(double v)
{
    const QLocale locale;
    setText(FormateReel(v, m_format, separateur(), locale.groupSeparator().at(0)));
}

// --- bound controls ---------------------------------------------------------

LiaisonChamps::LiaisonChamps(TDBGestion2& gestion, InterfaceGestion& interface, QObject* parent)
    : QObject(parent), m_gestion(gestion), m_interface(interface)
{
    // The signals are connected once, to the dataset the navigator holds now, so it must have its
    // dataset before this object is built for the controls to follow the record.
    if (db::DataSet* ds = gestion.DataSet()) {
        connect(ds, &db::DataSet::apresDeplacement, this, &LiaisonChamps::affiche);
        connect(ds, &db::DataSet::apresOuverture, this, &LiaisonChamps::affiche);
        connect(ds, &db::DataSet::apresAnnulation, this, &LiaisonChamps::affiche);
        connect(ds, &db::DataSet::apresValidation, this, &LiaisonChamps::affiche);
        connect(ds, &db::DataSet::apresInsertion, this, &LiaisonChamps::affiche);
        connect(ds, &db::DataSet::ligneModifiee, this, [this] {
            if (!m_affichage) {
                affiche();
            }
        });
    }
    // What is typed reaches the record before the window's own checks run.
    connect(&gestion, &TDBGestion2::AvantValidation, this, [this](bool& accepte) {
        // The flag is shared with the signal's other receivers: a validation already refused is
        // left alone, and nothing is written for it.
        if (accepte && !ecritSaisies()) {
            accepte = false;
        }
    });
    connect(&gestion, &TDBGestion2::OnChangeEtat, this, &LiaisonChamps::actualise);
}

void LiaisonChamps::lie(QLineEdit* edit, const QString& champ)
{
    m_liens.append({edit, champ});
    // The lambda keeps an index, not a reference, because a later append may move the list's
    // elements. Links are never removed, so the index stays right.
    const qsizetype index = m_liens.size() - 1;
    // textEdited comes from the user's typing and not from setText, so affiche does not come back
    // here as an edit.
    connect(edit, &QLineEdit::textEdited, this,
            [this, index](const QString& texte) { modifie(m_liens[index], texte); });
    affiche();
    actualise();
}

void LiaisonChamps::lie(QCheckBox* caseACocher, const QString& champ, const QString& cochee)
{
    m_liens.append({caseACocher, champ, false, cochee});
    const qsizetype index = m_liens.size() - 1;
    // clicked, unlike toggled, is not emitted by setChecked. The tick travels as text through the
    // same conversion as a line edit: `cochee` when ticked, "0" when not.
    connect(caseACocher, &QCheckBox::clicked, this, [this, index](bool coche) {
        Lien& lien = m_liens[index];
        modifie(lien, coche ? lien.cochee : QStringLiteral("0"));
    });
    affiche();
    actualise();
}

void LiaisonChamps::lie(QComboBox* liste, const QString& champ)
{
    m_liens.append({liste, champ});
    const qsizetype index = m_liens.size() - 1;
    // activated reports the user's choice only, not setCurrentIndex. The item's data goes into the
    // field as it is, without convertit.
    connect(liste, &QComboBox::activated, this, [this, index, liste](int i) {
        Lien& lien = m_liens[index];
        db::DataSet* ds = m_gestion.DataSet();
        const int n = ds != nullptr ? ds->FieldIndex(lien.champ) : -1;
        if (n < 0 || !commenceModification(lien)) {
            return;
        }
        m_affichage = true;
        ds->setValeur(n, liste->itemData(i));
        m_affichage = false;
    });
    affiche();
    actualise();
}

bool LiaisonChamps::commenceModification(Lien& lien)
{
    const TTypeEtat etat = m_gestion.Etat();
    // A modification or an addition already runs, so there is nothing to ask the navigator.
    if (etat == TTypeEtat::teModif || etat == TTypeEtat::teAjout) {
        return true;
    }
    // Typing into an empty list starts a new record, which redraws the
    // controls: the one typed into keeps what the user typed.
    m_enSaisie = lien.controle;
    const bool ok = m_gestion.Modifier(false);
    // Cleared before the refusal is handled: affiche skips this control while it is set, and the
    // refused text would stay on screen.
    m_enSaisie = nullptr;
    if (!ok) {
        affiche();  // refused: the control shows the record again
    }
    return ok;
}

void LiaisonChamps::modifie(Lien& lien, const QString& texte)
{
    db::DataSet* ds = m_gestion.DataSet();
    const int champ = ds != nullptr ? ds->FieldIndex(lien.champ) : -1;
    // The order matters: commenceModification comes last, so that an unknown, locked or read-only
    // field does not start a modification.
    if (champ < 0 || m_verrouilles.contains(lien.champ, Qt::CaseInsensitive) ||
        m_lectureSeule.contains(lien.champ, Qt::CaseInsensitive) || !commenceModification(lien)) {
        return;
    }
    QVariant valeur;
    const QString refus = ds->convertit(champ, texte, valeur);
    // No message at this point: a half-typed value such as a lone "-" may not convert yet, and the
    // next key may complete it. The text stays in the box, marked as pending.
    lien.enAttente = !refus.isEmpty();
    if (refus.isEmpty()) {
        // A redraw during this write would replace the typed text with its formatted form and send
        // the cursor to the start.
        m_affichage = true;
        ds->setValeur(champ, valeur);
        m_affichage = false;
    }
}

bool LiaisonChamps::ecritSaisies()
{
    db::DataSet* ds = m_gestion.DataSet();
    if (ds == nullptr) {
        return true;
    }
    for (Lien& lien : m_liens) {
        auto* edit = qobject_cast<QLineEdit*>(lien.controle.data());
        const int champ = ds->FieldIndex(lien.champ);
        // Only line edits have text to try again; a value already converted on typing was stored
        // then and is passed over.
        if (edit == nullptr || champ < 0 || !lien.enAttente) {
            continue;
        }
        QVariant valeur;
        const QString refus = ds->convertit(champ, edit->text(), valeur);
        // The first value that does not fit stops the pass. Those before it are already written,
        // and this one and those after it stay pending for the next attempt.
        if (!refus.isEmpty()) {
            m_interface.bip();
            m_interface.avertissement(refus);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
        lien.enAttente = false;
        m_affichage = true;
        ds->setValeur(champ, valeur);
        m_affichage = false;
    }
    return true;
}

void LiaisonChamps::affiche()
{
    db::DataSet* ds = m_gestion.DataSet();
    if (ds == nullptr) {
        return;
    }
    m_affichage = true;
    for (Lien& lien : m_liens) {
        const int champ = ds->FieldIndex(lien.champ);
        // The pointer is null once the control has been destroyed; the link itself stays in the
        // list.
        if (lien.controle == nullptr || champ < 0 || lien.controle == m_enSaisie) {
            continue;
        }
        // What is shown is now the record's own value, so any pending text is given up.
        lien.enAttente = false;
        // A closed dataset gives a null value: edits go blank, boxes lose their tick and lists
        // show no item.
        const QVariant v = ds->Active() ? ds->valeur(champ) : QVariant();
        if (auto* edit = qobject_cast<QLineEdit*>(lien.controle.data())) {
            edit->setText(db::DataSet::formate(ds->Field(champ), v));
            // A text longer than the box shows its beginning.
            edit->setCursorPosition(0);
        } else if (auto* c = qobject_cast<QCheckBox*>(lien.controle.data())) {
            // Anything but 0 is a tick, so columns that store -1 for yes display correctly.
            c->setChecked(v.toInt() != 0);
        } else if (auto* l = qobject_cast<QComboBox*>(lien.controle.data())) {
            // Null is tested apart because it would convert to 0 and could select an item whose
            // data is 0. A value absent from the list gives -1, no selection.
            l->setCurrentIndex(v.isNull() ? -1 : l->findData(v.toLongLong()));
        }
    }
    m_affichage = false;
}

void LiaisonChamps::verrouille(const QStringList& champs)
{
    // Replaces the previous list, so an empty one lifts the locks; lectureSeule only ever adds.
    m_verrouilles = champs;
    actualise();
}

void LiaisonChamps::lectureSeule(const QString& champ)
{
    m_lectureSeule.append(champ);
    actualise();
}

void LiaisonChamps::actualise()
{
    const TActionsPossibles a = m_gestion.ActionsPossibles();
    const bool edition = m_gestion.Etat() == TTypeEtat::teModif || m_gestion.Etat() == TTypeEtat::teAjout;
    // Controls are also open while merely browsing if a modification is possible, since the first
    // key typed is what starts it.
    const bool ecrire = !m_gestion.LectureSeule() && m_gestion.Etat() != TTypeEtat::teGrise &&
                        (edition || a.testFlag(TActionPossible::apModification));
    for (const Lien& lien : m_liens) {
        const bool ecriture = ecrire && !m_verrouilles.contains(lien.champ, Qt::CaseInsensitive) &&
                              !m_lectureSeule.contains(lien.champ, Qt::CaseInsensitive);
        if (auto* edit = qobject_cast<QLineEdit*>(lien.controle.data())) {
            // Read-only rather than disabled, so the text can still be selected and copied.
            edit->setReadOnly(!ecriture);
        } else if (auto* c = qobject_cast<QCheckBox*>(lien.controle.data())) {
            c->setEnabled(ecriture);
        } else if (auto* l = qobject_cast<QComboBox*>(lien.controle.data())) {
            l->setEnabled(ecriture);
        }
    }
}

// --- mandatory fields -------------------------------------------------------

namespace {

constexpr qint32 kCouleurObligatoireParDefaut = 0x0000FF00;

bool estMarquable(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) != nullptr || qobject_cast<const QLabel*>(w) != nullptr ||
           qobject_cast<const QComboBox*>(w) != nullptr || qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

// The value a control holds as text; controls of other kinds count as filled.
QString valeurControle(const QWidget* w)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        return e->text();
    }
    if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        return c->currentText();
    }
    if (const auto* s = qobject_cast<const QAbstractSpinBox*>(w)) {
        return s->text();
    }
    if (const auto* p = qobject_cast<const QPlainTextEdit*>(w)) {
        return p->toPlainText();
    }
    return QStringLiteral("_");
}

}  // namespace

TChampsObligatoires::TChampsObligatoires(QWidget* proprietaire, InterfaceGestion& interface)
    : QObject(proprietaire), m_proprietaire(proprietaire), m_interface(interface), m_couleur(versQColor(0x004080FF))
{
}

void TChampsObligatoires::setChamps(const QStringList& champs)
{
    m_champs = champs;
    colorie();
}

void TChampsObligatoires::setCouleurObligatoire(const QColor& c)
{
    m_couleur = c;
    colorie();
}

void TChampsObligatoires::setTous(bool tous, TParametres* parametres)
{
    m_tous = tous;
    // Without settings, or with tous false, the current colour is kept.
    if (tous && parametres != nullptr) {
        m_couleur =
            versQColor(parametres->LitEntier({}, QStringLiteral("CouleurObligatoire"), kCouleurObligatoireParDefaut));
    }
    colorie();
}

void TChampsObligatoires::colorie()
{
    if (m_proprietaire == nullptr || m_champs.isEmpty()) {
        return;
    }
    // Entries are matched to controls by object name, whatever the case.
    const QVector<ChampObligatoire> champs = LitChampsObligatoires(m_champs);
    for (QWidget* w : m_proprietaire->findChildren<QWidget*>()) {
        const bool liste = std::any_of(champs.begin(), champs.end(), [w](const ChampObligatoire& c) {
            return c.nom.compare(w->objectName(), Qt::CaseInsensitive) == 0;
        });
        if (!liste || !estMarquable(w)) {
            continue;
        }
        QPalette palette = w->palette();
        if (qobject_cast<QLabel*>(w) != nullptr) {
            // A light colour as text on the window's grey would not be read.
            palette.setColor(QPalette::WindowText, m_couleur.lightness() > 120 ? m_couleur.darker(220) : m_couleur);
        } else {
            // A light tint of the colour behind the text keeps it readable.
            palette.setColor(QPalette::Base, QColor::fromHsv(m_couleur.hsvHue(), 40, 255));
        }
        w->setPalette(palette);
        // Bold sets the listed controls apart only when Tous is off; otherwise colour alone marks
        // them.
        if (!m_tous) {
            QFont police = w->font();
            police.setBold(true);
            w->setFont(police);
        }
        w->setProperty("obligatoire", true);
    }
}

bool TChampsObligatoires::Verifie(QWidget* conteneur, bool descendre)
{
    if (m_champs.isEmpty()) {
        return true;
    }
    // Without a container the whole owner is checked. The list is parsed once here and handed down
    // the recursion.
    QWidget* racine = conteneur != nullptr ? conteneur : m_proprietaire.data();
    if (racine == nullptr) {
        return true;
    }
    return verifieDans(racine, descendre, LitChampsObligatoires(m_champs));
}

bool TChampsObligatoires::verifieDans(QWidget* conteneur, bool descendre, const QVector<ChampObligatoire>& champs)
{
    // One level at a time, so that skipping a hidden container also leaves out everything inside
    // it. Child windows such as dialogs are left out too.
    for (QWidget* w : conteneur->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isHidden() || w->isWindow()) {
            continue;
        }
        const auto it = std::find_if(champs.begin(), champs.end(), [w](const ChampObligatoire& c) {
            return c.nom.compare(w->objectName(), Qt::CaseInsensitive) == 0;
        });
        // Spaces alone count as empty.
        if (it != champs.end() && valeurControle(w).trimmed().isEmpty()) {
            // Bring the control's tab page forward before pointing at it.
            for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
                if (auto* onglets = qobject_cast<QTabWidget*>(p)) {
                    for (int i = 0; i < onglets->count(); ++i) {
                        if (onglets->widget(i)->isAncestorOf(w)) {
                            onglets->setCurrentIndex(i);
                        }
                    }
                }
            }
            w->setFocus();
            m_interface.bip();
            m_interface.avertissement(MessageObligatoire(*it));
            return false;
        }
        // A false climbs straight back up, so the user gets one message, for the first empty
        // control found.
        if (descendre && !verifieDans(w, descendre, champs)) {
            return false;
        }
    }
    return true;
}

// --- gauge ------------------------------------------------------------------

TMaJauge::TMaJauge(QWidget* parent) : QWidget(parent), m_debut(versQColor(0x00FF0000)), m_fin(versQColor(0x000000FF))
{
    // Qt then does not erase the background before painting, which requires dessine to cover every
    // pixel; it does so by filling the image first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(150, 16);
}

void TMaJauge::setMax(int max)
{
    // At least 1, so the range used by setPosition is never reversed. A new maximum starts the
    // gauge again from zero.
    m_max = std::max(1, max);
    m_position = 0;
    update();
}

void TMaJauge::setPosition(int position)
{
    m_position = std::clamp(position, 0, m_max);
    update();
}

void TMaJauge::setCouleurs(const QColor& debut, const QColor& fin)
{
    m_debut = debut;
    m_fin = fin;
    update();
}

void TMaJauge::setCarreau(bool v)
{
    m_carreau = v;
    update();
}

QImage TMaJauge::dessine(const QSize& taille) const
{
    QImage image(taille, QImage::Format_RGB32);
    const QColor face = palette().color(QPalette::Button);
    image.fill(face);
    QPainter p(&image);
    const int w = taille.width();
    const int h = taille.height();
    // Sunken frame: grey top and left, white bottom and right, a face-coloured inner line.
    p.setPen(Qt::gray);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(Qt::white);
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    // The position becomes a number of painted cells out of c.nombre. The ramp is spread over that
    // total, not over the painted ones, so a cell keeps its colour as the gauge advances.
    const CellulesJauge c = CalculeCellules(w, h, m_max, m_position, m_carreau);
    for (int k = 0; k < c.peintes; ++k) {
        const auto [x, largeur] = PlaceCellule(c, k);
        // Two pixels stay free above and below for the frame and the inner line: with a height of
        // 16, rows 2 to 13 are filled.
        p.fillRect(x, 2, largeur, h - 4, CouleurRampe(m_debut, m_fin, k, c.nombre));
    }
    return image;
}

void TMaJauge::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    p.drawImage(0, 0, dessine(size()));
    // Ended before the signal, since a widget takes one painter at a time and a receiver may want
    // to draw on the gauge.
    p.end();
    Q_EMIT OnRedraw();
}

void TMaJauge::resizeEvent(QResizeEvent* event)
{
    // A new size empties the gauge until the next setPosition; the resize itself brings the
    // repaint.
    m_position = 0;
    QWidget::resizeEvent(event);
}

}  // namespace velt::saisie
