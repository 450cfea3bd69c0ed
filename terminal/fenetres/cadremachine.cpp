/*
 * Shows one station as a row of framed labels, or the column titles when the station number is
 * negative. Resizing shares out the width and sets the row's base font size, which each refresh
 * uses again to fit new texts into their labels. Figures come from the client's line record at
 * refresh time. Mouse presses go through a timer, so that a single click is announced only after
 * the double-click interval has passed without a second one.
 */
#include "cadremachine.h"

#include "core/dates.h"
#include "socketinterface.h"
#include "ui/couleurs.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>

#include <cmath>

namespace velt::terminal {

namespace {

// Heading, tooltip and relative width of a column. Entries are read by index with the values of
// TCadreMachine::Colonne, so the table must keep the order of that enum.
struct Colonne {
    const char* titre;
    const char* bulle;
    int poids;
};
// Shares of the row's width: names and states need the room.
constexpr Colonne kColonnes[] = {
    {"Machine", "", 12},
    {"OF en cours", "OF en cours sur la machine", 14},
    {"Cad théo", "Cadence théorique de l'OF\r\n(nombre de pièces par minute)", 6},
    {"Etat machine", "Etat de la machine", 13},
    {"Qté lancée", "Quantité lancée", 7},
    {"Qté bonne", "Quantité bonne", 7},
    {"Qté restante", "Quantité restant à produire", 7},
    {"Carton", "Nombre de carton fabriqué (validé+en cours)", 6},
    {"Restant", "Quantité de carton restant à produire\r\n(en prenant en compte les rebuts)", 6},
    {"% rebuts", "Taux de rebut = rebuts / (rebuts + quantité bonne)", 6},
    {"Dernier scénario", "Date/heure du dernier évenement déclaré sur le poste", 9},
    {"Temps écoulé", "Temps écoulés depuis le début d'OF", 7},
    {"Tps prévu", "Temps de production estimé", 7},
};
constexpr int kPoidsImage = 2;
// Shrinking stops at this pixel size, even for a text that would still overflow.
constexpr int kPoliceMini = 7;

// Nothing a row shows is cut: its label's font shrinks, from the row's size,
// until the text fits its width (or, for the columns that wrap, its height).
void ajustePolice(QLabel* label, int taille)
{
    QFont police = label->font();
    const QRect place = label->contentsRect().adjusted(0, 0, -2, 0);
    const QString texte = label->text();
    // The font is captured by reference, so each call measures the size just set. Wrapped text is
    // laid out in a very tall rectangle to obtain its full height; other text is measured on one
    // line.
    const auto deborde = [&] {
        const QFontMetrics mesure(police);
        return label->wordWrap()
                   ? mesure.boundingRect(QRect(0, 0, place.width(), 100000), Qt::TextWordWrap, texte).height() >
                         place.height()
                   : mesure.horizontalAdvance(texte) > place.width();
    };
    // Starts again from the row's size each time, so a label shrunk for a long text grows back
    // when a shorter one arrives.
    police.setPixelSize(taille);
    while (taille > kPoliceMini && deborde()) {
        police.setPixelSize(--taille);
    }
    // An unchanged font is not set again, which spares the label a needless update.
    if (police != label->font()) {
        label->setFont(police);
    }
}

}  // namespace

TCadreMachine::TCadreMachine(TCustomSocketInterface& client, int poste, QWidget* parent)
    : QFrame(parent), m_client(client), m_poste(poste)
{
    m_clicDiffere.setSingleShot(true);
    connect(&m_clicDiffere, &QTimer::timeout, this, &TCadreMachine::clicEchu);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    setObjectName(poste < 0 ? QStringLiteral("xxxxxxxxx") : QStringLiteral("MACHINE%1").arg(poste));
    m_image = new QLabel(this);
    m_image->setAlignment(Qt::AlignCenter);
    for (int i = 0; i < NbColonnes; ++i) {
        auto* l = new QLabel(this);
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        l->setAlignment(i == Poste || i == OF || i == Etat ? Qt::AlignVCenter | Qt::AlignLeft : Qt::AlignCenter);
        l->setToolTip(QString::fromUtf8(kColonnes[i].bulle));
        l->setAutoFillBackground(true);
        // Names, OF and state may take two lines; in the heading row all titles may wrap.
        l->setWordWrap(i == Poste || i == OF || i == Etat || poste < 0);
        // Presses on a label go to the row itself, where clicks are sorted out.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_labels[static_cast<std::size_t>(i)] = l;
    }
    rafraichit();
}

// Sets geometry and fonts together, since both depend on the row's size. The weights add up to 109
// with the image, so a row 1094 px wide has 1090 to share, 10 px per unit: 140 for the OF and 20
// for the image.
void TCadreMachine::place()
{
    int total = kPoidsImage;
    for (const auto& c : kColonnes) {
        total += c.poids;
    }
    const int largeur = width() - 4;
    const int hauteur = height() - 1;
    // Read from a distance: the text grows with the row, never below the small panel's size.
    // The row's height and the screen's width both bound it: two lines of text
    // fit the row (an OF and its article); never below 10 px, at most 22 px.
    QFont police = font();
    const int parHauteur = static_cast<int>(hauteur * (m_poste < 0 ? 0.6 : 0.42));
    const int parLargeur = width() / (m_poste < 0 ? 110 : 80);
    // For a station row 1600 px wide and 40 high, the height allows 16 px (39 * 0.42) and the
    // width 20 (1600 / 80), so the text is 16 px.
    police.setPixelSize(std::clamp(std::min(parHauteur, parLargeur), 10, 22));
    m_taillePolice = police.pixelSize();
    double x = 2;
    const auto pose = [&](QWidget* w, int poids) {
        const double l = static_cast<double>(largeur) * poids / total;
        // Both edges are rounded, not the width, so neighbouring cells meet exactly and rounding
        // errors do not add up across the row.
        w->setGeometry(static_cast<int>(std::lround(x)), 0, static_cast<int>(std::lround(x + l) - std::lround(x)),
                       hauteur);
        w->setFont(police);
        x += l;
    };
    pose(m_image, kPoidsImage);
    for (int i = 0; i < NbColonnes; ++i) {
        pose(m_labels[static_cast<std::size_t>(i)], kColonnes[i].poids);
        // Comes after the cell has its geometry and font, because the fit is measured against the
        // label's new rectangle.
        ajustePolice(m_labels[static_cast<std::size_t>(i)], m_taillePolice);
    }
}

void TCadreMachine::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    place();
}

// Can be called again at will: it rebuilds texts, fonts and colours from the current record. The
// heading row only sets its titles and leaves before asking the client for a line.
void TCadreMachine::rafraichit()
{
    QPalette fond = palette();
    if (m_poste < 0) {
        for (int i = 0; i < NbColonnes; ++i) {
            m_labels[static_cast<std::size_t>(i)]->setText(QString::fromUtf8(kColonnes[i].titre));
        }
        m_image->clear();
        return;
    }
    scenarios::TInfoLigneKTR* ligne = m_client.ligne(m_poste);
    // Without a record the row keeps what it already shows, and the counter below does not move.
    if (ligne == nullptr) {
        return;
    }
    const QString libelle = m_client.LibelleEtat(ligne->EtatPoste);
    // Counts the refreshes made while the state still has no known label, and goes straight to 10
    // once it has one. The prefix must match the text that LibelleEtat gives for an unknown state.
    if (libelle.startsWith(QLatin1String("Etat inconnu("))) {
        ++CompteurRafraichissement;
    } else {
        CompteurRafraichissement = 10;
    }
    const TexteLigne t = TexteLigneMachine(*ligne, libelle, m_client.CouleurEtat(ligne->EtatPoste),
                                           versDateTime(QDateTime::currentDateTime()), ligne->DernierEvtPoste);
    // Listed in the order of the Colonne enum; a text out of place would appear under another
    // column's title.
    const QString textes[NbColonnes] = {t.poste,      t.of,          t.cadenceTheo,   t.etat,          t.qteLancee,
                                        t.qteBonne,   t.qteRestante, t.cartonProduit, t.cartonRestant, t.tauxRebut,
                                        t.dernierEvt, t.tempsEcoule, t.tpsRestant};
    for (int i = 0; i < NbColonnes; ++i) {
        m_labels[static_cast<std::size_t>(i)]->setText(textes[i]);
        ajustePolice(m_labels[static_cast<std::size_t>(i)], m_taillePolice);
    }
    m_labels[Poste]->setToolTip(ligne->NomPoste);
    const QColor couleurRangee = t.timeOut ? QColor(Qt::red) : QColor(0xB1, 0xB1, 0xB1);
    fond.setColor(QPalette::Window, couleurRangee);
    setPalette(fond);
    // The labels fill their own background, so each one needs the row's colour as well as the
    // frame.
    for (QLabel* l : m_labels) {
        QPalette p = l->palette();
        p.setColor(QPalette::Window, couleurRangee);
        p.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(p);
    }
    // Must follow the loop, which turns all label texts black. On a red row the state stays black
    // instead of taking its own colour.
    QPalette etat = m_labels[Etat]->palette();
    etat.setColor(QPalette::WindowText, t.timeOut ? QColor(Qt::black) : versQColor(t.couleurEtat));
    m_labels[Etat]->setPalette(etat);
    m_auto = ligne->PosteAuto;
    m_image->setText(m_auto ? QStringLiteral("A") : QStringLiteral("M"));
    m_image->setToolTip(m_auto ? QStringLiteral("Suivi automatique") : QStringLiteral("Suivi manuel"));
}

// The first press only starts the timer. With an interval of 400 ms, clic is emitted 400 ms after
// the press unless a second click cancels it.
void TCadreMachine::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_poste >= 0) {
        // A press continues a double click if a single click is still waiting, or if a double
        // click was handled less than one interval ago. Without the second case, a press arriving
        // after the double click would start a new single click.
        const bool suiteDouble =
            m_clicDiffere.isActive() ||
            (m_depuisDouble.isValid() && m_depuisDouble.elapsed() < QApplication::doubleClickInterval());
        if (suiteDouble) {
            m_clicDiffere.stop();  // the second click of a double click, whichever event comes first
        } else {
            m_clicDiffere.start(QApplication::doubleClickInterval());
        }
    }
    QFrame::mousePressEvent(event);
}

void TCadreMachine::clicEchu()
{
    // This method is public and may run before the timer ends; stopping the timer keeps the same
    // click from being emitted twice.
    m_clicDiffere.stop();
    if (m_poste >= 0) {
        Q_EMIT clic(m_poste);
    }
}

void TCadreMachine::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_clicDiffere.stop();  // the first click was the start of this one
    // Started before the signal, so the interval runs from the double click and not from the
    // return of the slots it calls.
    m_depuisDouble.start();
    if (m_poste >= 0) {
        Q_EMIT doubleClic(m_poste);
    }
    QFrame::mouseDoubleClickEvent(event);
}

}  // namespace velt::terminal
