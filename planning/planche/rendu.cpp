/*
 * Paints the planning board with QPainter: line bands, calendar, order bars, links, the dragged
 * bar and the time scale. dessine runs dessineFond, then dessineFlottant. dessineFond first has
 * comptePartages note the order numbers used more than once, which dessineOF reads for its tags,
 * then draws line by line, then links, then the scale, so that each layer covers what may spill
 * from the one below. Positions come from m_geo and colours and choices from m_options. Two flags,
 * m_dessinFlottant and m_calendrierPardessus, are raised around a single call to change how the
 * shared drawing code behaves. Hatches, fonts and laid-out texts are cached because the same few
 * come back for bar after bar.
 */
#include "rendu.h"

#include "core/dates.h"
#include "planningktr.h"

#include <QDate>
#include <QLocale>
#include <QPainter>

#include <cmath>
#include <map>
#include <tuple>

namespace velt::planning {

// The lowest byte is red, then green, then blue: 0x0000FF gives pure red and 0xFF0000 pure blue.
// The top byte is ignored, so the colour is always opaque.
QColor depuisEntier(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

namespace {

// A one-pixel frame as drawRect draws it (right and bottom edges included),
// filled rather than stroked: thousands of bars a paint.
void Cadre(QPainter& p, const QRect& r, const QColor& couleur)
{
    // A width or height of 0 still draws, as one pixel, because of the + 1 below. Callers that
    // want the frame inside a rectangle pass it one pixel shorter on the right and at the bottom.
    if (r.width() < 0 || r.height() < 0) {
        return;
    }
    const int l = r.left();
    const int t = r.top();
    const int w = r.width() + 1;
    const int h = r.height() + 1;
    p.fillRect(QRect(l, t, w, 1), couleur);
    p.fillRect(QRect(l, t + h - 1, w, 1), couleur);
    // The sides skip the first and last rows, which the two horizontal strips have already filled:
    // no corner is painted twice, which would show with a translucent colour.
    p.fillRect(QRect(l, t + 1, 1, h - 2), couleur);
    p.fillRect(QRect(l + w - 1, t + 1, 1, h - 2), couleur);
}

QDateTime enDate(Instant t)
{
    // Built from the day and the time of day, never by adding milliseconds to 1899:
    // that would carry the local zone's offset of 1899 and today's summer time.
    return velt::depuisDateTime(t);
}

// Sunday comes first: dessineEchelle indexes with JourSemaine(...) - 1, so day 1 is "Dimanche".
// The names are plain ASCII, as the fromLatin1 there requires.
const char* const kJours[] = {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"};

}  // namespace

QImage RenduPlanche::hachure(int motif, const QColor& encre, const QColor& fond)
{
    // Every bar asks for its changeover hatch: the few patterns in use are kept
    // (implicitly shared, so a copy costs nothing), rather than drawn point by point.
    thread_local std::map<std::tuple<int, QRgb, QRgb>, QImage> connues;
    // rgba() keeps the alpha, so a hatch on a transparent ground never gets mixed up with the same
    // hatch on an opaque one. The map is per thread and needs no lock.
    const auto cle = std::make_tuple(motif, encre.rgba(), fond.rgba());
    if (const auto trouve = connues.find(cle); trouve != connues.end()) {
        return trouve->second;
    }
    // Tested before the insertion, so the map can reach 65 entries; the next unknown hatch then
    // empties it. Images already handed out stay valid, since they share their pixels by reference
    // count.
    if (connues.size() > 64) {
        connues.clear();
    }
    // The calendar drawn over the orders asks for a transparent ground: without an alpha channel
    // its gaps would come out opaque and hide the bars.
    QImage image(8, 8, fond.alpha() < 255 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool plein = true;
            // The patterns repeat every 2 or 4 pixels, so the 8 by 8 tile joins without a seam.
            // Since y grows downwards, 4 falls to the right, 5 rises to the right through (0,3),
            // (1,2), (2,1), (3,0), and 7 crosses both. A number without a case gives solid ink.
            switch (motif) {
                case 2:
                    plein = y % 4 == 0;
                    break;
                case 3:
                    plein = x % 4 == 0;
                    break;
                case 4:
                    plein = x % 4 == y % 4;
                    break;
                case 5:
                    plein = (x % 4) + (y % 4) == 3;
                    break;
                case 6:
                    plein = x % 4 == 0 || y % 4 == 0;
                    break;
                case 7:
                    plein = x % 4 == y % 4 || (x + y) % 4 == 0;
                    break;
                case 8:
                    plein = x % 2 == y % 2;
                    break;
                default:
                    break;
            }
            image.setPixelColor(x, y, plein ? encre : fond);
        }
    }
    connues.emplace(cle, image);
    return image;
}

bool RenduPlanche::correspond(const TUnOF& of, const QString& recherche)
{
    // No search means every order matches, so dessineOF greys nothing. Otherwise one field
    // containing the text, in either case, is enough.
    if (recherche.isEmpty()) {
        return true;
    }
    for (const std::string* t : {&of.NumeroOF, &of.RefProduit, &of.IDProduit, &of.RefClient, &of.LibClient}) {
        if (QString::fromStdString(*t).contains(recherche, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

TexteBarre TexteBarreDepuisCode(int code)
{
    // Turns a stored number into a value that can index the label table: a negative one, or one
    // from kNbTextesBarre up, becomes Rien.
    return code >= 0 && code < kNbTextesBarre ? static_cast<TexteBarre>(code) : TexteBarre::Rien;
}

QString LibelleTexteBarre(TexteBarre texte)
{
    // Indexed by the enumerator's value, so the order here must follow that of TexteBarre. A new
    // value needs its label at the same place, or every label after it shifts.
    static const char* const kLibelles[kNbTextesBarre] = {"Rien",
                                                          "Numéro d'OF",
                                                          "Référence article",
                                                          "Etat OF",
                                                          "Quantité",
                                                          "Code article",
                                                          "Ref. outil",
                                                          "Client",
                                                          "Date limite",
                                                          "Etat outil",
                                                          "Type d'OF",
                                                          "OF - Quantité lancée",
                                                          "Libelle opération",
                                                          "Code article - désignation"};
    return QString::fromUtf8(kLibelles[static_cast<int>(texte)]);
}

QString RenduPlanche::texteOF(const TUnOF& of, TexteBarre code)
{
    // Null when the order is not a TUnOfKTR. The cases that read that class's fields then give an
    // empty text, except the type, which counts as 0, "OF standard".
    const auto* ktr = dynamic_cast<const TUnOfKTR*>(&of);
    switch (code) {
        case TexteBarre::NumeroOF:
            return QString::fromStdString(of.NumeroOF);
        case TexteBarre::RefArticle:
            return QString::fromStdString(of.RefProduit);
        case TexteBarre::EtatOF:
            return QString::fromUtf8(TexteEtat(of.EtatOF));
        case TexteBarre::Quantite:
            return QString::number(std::llround(const_cast<TUnOF&>(of).Quantite()));
        case TexteBarre::CodeArticle:
            return QString::fromStdString(of.IDProduit);
        case TexteBarre::RefOutil:
            if (ktr == nullptr) {
                return {};
            }
            // With both references the real tool goes in brackets: "M12" and "M12B" give "M12
            // (M12B)".
            return ktr->RefVraiOutil.empty() ? QString::fromStdString(ktr->RefOutil)
                                             : QString::fromStdString(ktr->RefOutil + " (" + ktr->RefVraiOutil + ")");
        case TexteBarre::Client:
            return QString::fromStdString(of.RefClient);
        case TexteBarre::DateLimite:
            // Two values mean no deadline, zero or less and kPasDeLimite or more; both leave the
            // text empty instead of showing a meaningless date. dessineOF uses the same test
            // before calling an order late.
            return of.DateAuPlusTard > 0 && of.DateAuPlusTard < kPasDeLimite
                       ? enDate(of.DateAuPlusTard).toString(QStringLiteral("dd/MM/yyyy"))
                       : QString();
        case TexteBarre::EtatOutil:
            return ktr != nullptr ? QString::fromStdString(ktr->LibEtatOutil) : QString();
        case TexteBarre::TypeOF: {
            static const char* const kTypes[] = {"OF standard", "Test", "Reprise", "Litige", "Retour client", "Essai"};
            const int type = ktr != nullptr ? ktr->TypeOF : 0;
            return type >= 0 && type < 6 ? QString::fromUtf8(kTypes[type]) : QString();
        }
        case TexteBarre::LibelleOperation:
            return ktr != nullptr ? QString::fromStdString(ktr->LibelleOperation) : QString();
        case TexteBarre::OFQuantiteLancee:
            return QString::fromStdString(of.NumeroOF) + QStringLiteral(" - ") +
                   QString::number(std::llround(const_cast<TUnOF&>(of).Quantite()));
        case TexteBarre::CodeArticleDesignation:
            return QString::fromStdString(of.IDProduit).trimmed() + QStringLiteral(" - ") +
                   QString::fromStdString(of.RefProduit);
        case TexteBarre::Rien:
            return {};
    }
    return {};
}

void RenduPlanche::dessine(QPainter& p, Instant maintenant, const Flottant& flottant) const
{
    // The floating order is passed as the one to leave out, so it isn't seen both at its old place
    // and under the mouse. The background doesn't depend on the floating bar's position, so a
    // caller can keep it as an image and redraw only the second part.
    dessineFond(p, maintenant, flottant.of);
    dessineFlottant(p, maintenant, flottant);
}

void RenduPlanche::comptePartages() const
{
    m_partages.clear();
    const auto* planningKtr = dynamic_cast<const TPlanningKTR*>(&m_planning);
    // Kept for the whole paint, so that dessineOF need not cast the planning again for each bar.
    m_sousTraitance = planningKtr != nullptr && planningKtr->TypeAtelier == TTypeAtelier::taSsT;
    std::unordered_set<std::string> vus;
    const TListeOF& liste = m_planning.Liste;
    for (std::size_t i = 0; i < liste.NbTotal(); ++i) {
        const TBaseOF* of = liste.Total(i);
        // insert reports false when the number is already in vus, so only repeated numbers reach
        // m_partages: A, B, A leaves just A. Entries that are not real orders are passed over
        // before the cast to TUnOF.
        if (of->IsOFReel() && !vus.insert(static_cast<const TUnOF*>(of)->NumeroOF).second) {
            m_partages.insert(static_cast<const TUnOF*>(of)->NumeroOF);
        }
    }
}

void RenduPlanche::dessineFond(QPainter& p, Instant maintenant, const TBaseOF* cache) const
{
    // Must come before any bar: dessineOF reads m_partages and m_sousTraitance. dessineFlottant
    // doesn't refresh them and works with what the last background left.
    comptePartages();
    p.save();
    p.setFont(m_options.Police);
    p.fillRect(QRect(QPoint(0, 0), m_geo.Taille), m_options.CouleurFutur);
    const QRect zone = zoneGraphique();
    p.setClipRect(zone);
    const auto& lignes = m_geo.lignes();
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        const auto& l = lignes[i];
        // Only lines wholly above or below the zone are skipped; one cut by an edge is drawn, and
        // the clip trims it.
        if (l.y + l.hauteur < zone.top() || l.y > zone.bottom()) {
            continue;
        }
        dessineLigne(p, l, static_cast<int>(i), maintenant, cache);
    }
    // After all the lines, because each dessineLigne fills its own band and would cover an arrow
    // crossing it from a line above.
    if (m_options.DessinerLiaison && m_options.OFLie != nullptr) {
        dessineLiaisons(p);
    }
    // The scale lies above zoneGraphique(), so nothing of it would show with the clip still on.
    p.setClipping(false);
    dessineEchelle(p, maintenant);
    p.restore();
}

void RenduPlanche::dessineFlottant(QPainter& p, Instant maintenant, const Flottant& flottant) const
{
    p.save();
    p.setFont(m_options.Police);
    if (flottant.visible && flottant.of != nullptr) {
        // Over the lines only: the scale stays above it.
        p.setClipRect(zoneGraphique());
        // Passed on by dessineOF to CouleurCadre, which is how the frame's colour can differ
        // during a drag. It has to drop back to false straight after, as the bars at rest go
        // through the same code.
        m_dessinFlottant = true;
        dessineOF(p, *flottant.of, flottant.rectangle, maintenant);
        m_dessinFlottant = false;
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // drawRect with a one-pixel pen covers one column and one row more than the rectangle's
        // size, so it is shortened to stay on the bar's own edge.
        p.drawRect(flottant.rectangle.adjusted(0, 0, -1, -1));
        p.setClipping(false);
    }
    // Apart from the bar itself: the drop mark shows even when the floating order is not visible.
    // A mark outside the view has no x and is left out.
    if (flottant.marqueDepot > 0) {
        if (const auto x = m_geo.x(flottant.marqueDepot)) {
            const int y = m_geo.hauteurEchelle() - 1;
            const QPolygon triangle({QPoint(*x - 6, y - 8), QPoint(*x + 6, y - 8), QPoint(*x, y)});
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::blue);
            p.drawPolygon(triangle);
        }
    }
    p.restore();
}

QRect RenduPlanche::zoneGraphique() const
{
    // Starts at 0 and not after the name column, as the name cells are drawn under this clip too.
    return {0, m_geo.hauteurEchelle(), m_geo.Taille.width(), m_geo.hauteurGraphique()};
}

void RenduPlanche::dessineLiaisons(QPainter& p) const
{
    auto* planning = dynamic_cast<TPlanningKTR*>(const_cast<TPlanning*>(&m_planning));
    auto* of = dynamic_cast<TUnOfKTR*>(const_cast<TUnOF*>(m_options.OFLie));
    // Links exist only between TUnOfKTR orders of a TPlanningKTR; with another kind of planning or
    // order nothing is drawn.
    if (planning == nullptr || of == nullptr) {
        return;
    }
    const auto [avant, apres] = planning->PrecedentSuivant(*of);
    // Three parallel lines from the end of one bar to the start of the next, an arrow at the end.
    const auto lien = [&](const TUnOfKTR* de, const TUnOfKTR* vers) {
        const QRect a = m_geo.rectangle(*de);
        const QRect b = m_geo.rectangle(*vers);
        // An end with no rectangle on the board gives no point to draw from or to, so the whole
        // link is dropped.
        if (a.isEmpty() || b.isEmpty()) {
            return;
        }
        const QPoint depart(a.right(), a.center().y());
        const QPoint arrivee(b.left(), b.center().y());
        const QColor couleurs[3] = {QColor(255, 98, 98), QColor(255, 0, 0), QColor(206, 0, 0)};
        for (int k = 0; k < 3; ++k) {
            p.setPen(QPen(couleurs[k], 1));
            // k - 1 gives the offsets -1, 0 and 1: the three shades lie side by side, lightest on
            // top, and make a link three pixels thick.
            p.drawLine(depart + QPoint(0, k - 1), arrivee + QPoint(0, k - 1));
        }
        const QLineF ligne(depart, arrivee);
        const double angle = std::atan2(ligne.dy(), ligne.dx());
        const QPointF pointe = arrivee;
        // The barbs go back 9 pixels from the tip, 0.4 radian either side of the line. For a level
        // link to the right that is about 8.3 pixels back and 3.5 up or down.
        const QPolygonF fleche({pointe, pointe - QPointF(std::cos(angle - 0.4) * 9, std::sin(angle - 0.4) * 9),
                                pointe - QPointF(std::cos(angle + 0.4) * 9, std::sin(angle + 0.4) * 9)});
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(206, 0, 0));
        p.drawPolygon(fleche);
        p.setBrush(Qt::NoBrush);
    };
    if (avant != nullptr) {
        lien(avant, of);
    }
    if (apres != nullptr) {
        lien(of, apres);
    }
}

void RenduPlanche::dessineLigne(QPainter& p, const GeometriePlanche::LigneAffichee& l, int index, Instant maintenant,
                                const TBaseOF* cache) const
{
    const TUneLigne* ligne = m_planning.Ligne(l.code);
    if (ligne == nullptr) {
        return;
    }
    const int gauche = m_geo.LargeurNomMachine;
    const int droite = gauche + m_geo.largeurGraphique();
    const QRect bande(gauche, l.y, droite - gauche, l.hauteur);
    // Past and future backgrounds either side of now.
    const auto xm = m_geo.x(maintenant);
    // When now is outside the view it has no x: a view wholly in the future gets an empty past
    // strip (gauche), one wholly in the past gets a full one (droite).
    const int xMaintenant =
        xm ? std::clamp(*xm, gauche, droite) : (maintenant < m_geo.DebutAffiche() ? gauche : droite);
    // (The future is the board's background, filled once for every line.)
    p.fillRect(QRect(gauche, l.y, xMaintenant - gauche, l.hauteur), m_options.CouleurPasse);
    if (m_options.AfficherCalendrier && m_options.OFSurCalendrier) {
        dessineCalendrier(p, *ligne, bande, maintenant);
    }
    // The line's orders, each in its sub-row.
    auto& liste = const_cast<TListeOF&>(m_planning.Liste);
    // A line without a list of orders skips only the bars; its band, calendar, name and separators
    // are still drawn.
    if (TOFOrdonne* ofs = liste.liste(l.code)) {
        const GeometriePlanche::Echelle echelle = m_geo.echelle();
        const Instant finAffiche = m_geo.FinAffiche();
        // A line is kept in start order: past the view's end nothing more shows
        // (checked, so that a line caught mid-move is still drawn whole).
        const bool enOrdre = std::is_sorted(ofs->ofs.begin(), ofs->ofs.end(), [](TBaseOF* a, TBaseOF* b) {
            return a != nullptr && b != nullptr && a->DebutOF() < b->DebutOF();
        });
        for (TBaseOF* of : ofs->ofs) {
            // With starts at 10, 20 and 30 and a view ending at 25, the loop stops at the third
            // order. On an unsorted line it goes through them all, since a later entry might still
            // be in view.
            if (enOrdre && of->DebutOF() > finAffiche) {
                break;
            }
            // Comparing OFReel() as well hides every entry that stands for the dragged order, not
            // just the one whose pointer was passed.
            if (of == cache || (cache != nullptr && of->OFReel() == const_cast<TBaseOF*>(cache)->OFReel())) {
                continue;
            }
            const QRect r = m_geo.rectangle(*of, l, echelle);
            if (!r.isEmpty()) {
                dessineOF(p, *of, r, maintenant);
            }
        }
    }
    if (m_options.AfficherCalendrier && !m_options.OFSurCalendrier) {
        // Over the orders, only the pattern's strokes: the bars show through.
        m_calendrierPardessus = true;
        // The flag makes dessineCalendrier ask for hatches on a transparent ground; it is lowered
        // at once so that the next line starts from the normal state.
        dessineCalendrier(p, *ligne, bande, maintenant);
        m_calendrierPardessus = false;
    }
    // The name cell and the separators.
    const QRect nom(0, l.y, gauche, l.hauteur);
    // Painted after the bars and calendar, so that it covers anything reaching into the name
    // column. The shade alternates by position on the board, not by line code.
    p.fillRect(nom, index % 2 == 0 ? m_options.CouleurLignePaire : m_options.CouleurLigneImpaire);
    p.setPen(QColor(0, 0, 160));
    p.drawText(nom.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, NomLigneAffiche(*ligne));
    p.setPen(m_options.CouleurSeparationDroite);
    p.drawLine(gauche - 1, l.y, gauche - 1, l.y + l.hauteur - 1);
    p.setPen(m_options.CouleurSeparation);
    p.drawLine(0, l.y + l.hauteur - 1, droite, l.y + l.hauteur - 1);
    // Last, so that the red line runs over bars, calendar and separators alike.
    if (xm) {
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(*xm, l.y, *xm, l.y + l.hauteur - 1);
    }
}

void RenduPlanche::dessineCalendrier(QPainter& p, const TUneLigne& ligne, const QRect& bande, Instant maintenant) const
{
    const TCalendrier& calendrier = ligne.Calendrier;
    // An empty calendar, or one whose error count has reached kLimiteErreurs, draws nothing and
    // leaves the plain background.
    if (calendrier.vide() || calendrier.NbErreurs >= kLimiteErreurs) {
        return;
    }
    Instant t = m_geo.DebutAffiche();
    const Instant fin = m_geo.FinAffiche();
    // Walks from period to period across the view. The counter caps the work at 2000 periods a
    // line, so that a calendar cut very fine cannot freeze the paint.
    for (int garde = 0; t < fin && garde < 2000; ++garde) {
        const Periode periode = calendrier.PeriodeA(t);
        Instant suivant = calendrier.FinPeriode(t, periode);
        // A period that does not end after t would keep the loop in place; it is pushed on by a
        // fixed step instead.
        if (suivant <= t) {
            suivant = t + kPasCalendrier;
        }
        int motif = 0;
        std::uint32_t couleur = 0xFFFFFF;
        // A special period wins over the weekly one; a negative index means there is none. With
        // neither, motif 0 and white remain, which hachure fills solid.
        if (periode.speciale >= 0) {
            const PeriodeSpeciale& s = calendrier.PeriodesSpeciales()[static_cast<std::size_t>(periode.speciale)];
            motif = s.Motif;
            couleur = s.Couleur;
        } else if (periode.hebdo >= 0) {
            const PointHebdo& h = calendrier.PeriodesHebdo()[static_cast<std::size_t>(periode.hebdo)];
            motif = h.Motif;
            couleur = h.Couleur;
        }
        // Motif 1 paints nothing: the past and future backgrounds stay as they are.
        if (motif != 1) {
            // Column width plus elapsed time times pixels per unit of time: with a 100 pixel
            // column and 700 pixels for 7 days, a period starting 2 days in begins at 300. x1 and
            // x2 are held to the band, x2 being one past its last pixel.
            const int x1 = std::max(
                bande.left(),
                static_cast<int>(std::lround(m_geo.LargeurNomMachine +
                                             (t - m_geo.DebutAffiche()) * m_geo.largeurGraphique() / m_geo.duree())));
            const int x2 = std::min(
                bande.right() + 1,
                static_cast<int>(std::lround(m_geo.LargeurNomMachine + (suivant - m_geo.DebutAffiche()) *
                                                                           m_geo.largeurGraphique() / m_geo.duree())));
            if (x2 > x1) {
                const auto xm = m_geo.x(maintenant);
                // Splits the period at now, since the hatch's ground differs on each side. If now
                // is out of view the period falls wholly on one side: future when now is before t,
                // past otherwise.
                const int coupe = xm ? std::clamp(*xm, x1, x2) : (maintenant < t ? x1 : x2);
                const QColor encre = depuisEntier(couleur);
                if (coupe > x1) {
                    p.fillRect(
                        QRect(x1, bande.top(), coupe - x1, bande.height() - 1),
                        QBrush(hachure(motif, encre,
                                       m_calendrierPardessus ? QColor(Qt::transparent) : m_options.CouleurPasse)));
                }
                if (x2 > coupe) {
                    p.fillRect(
                        QRect(coupe, bande.top(), x2 - coupe, bande.height() - 1),
                        QBrush(hachure(motif, encre,
                                       m_calendrierPardessus ? QColor(Qt::transparent) : m_options.CouleurFutur)));
                }
            }
        }
        t = suivant;
    }
}

void RenduPlanche::dessineOF(QPainter& p, const TBaseOF& base, const QRect& r, Instant maintenant) const
{
    // Two objects are in play: base gives the dates and so the position, while the real order
    // behind it gives state, colours, limits and texts.
    auto& of = *const_cast<TBaseOF&>(base).OFReel();
    const bool grise = !correspond(of, m_options.Recherche);
    // Without the greying option, an order that doesn't match the search is not drawn at all.
    if (grise && !m_options.GriserAutresOF) {
        return;
    }
    const double parJour = m_geo.largeurGraphique() / m_geo.duree();
    const auto xDe = [&](Instant t) {
        // Measured from the rectangle's left edge and not through m_geo.x, because a floating bar
        // is drawn away from where its dates would put it.
        return r.left() + static_cast<int>(std::lround((t - base.DebutOF()) * parJour));
    };
    // A waiting order has no dates yet: its preview is all production.
    const bool sansDates = base.DebutOF() <= 0;
    // The clamps keep left <= xProd <= xFinProd <= right + 1, so the three parts never overlap or
    // turn negative. For a bar from 100 to 159 at 40 pixels a day, production from 0.25 to 1.25
    // day after the start gives 110 and 150, with 10 pixels of hatch at each end.
    const int xProd = sansDates ? r.left() : std::clamp(xDe(base.DebutProduction()), r.left(), r.right() + 1);
    const int xFinProd = sansDates ? r.right() + 1 : std::clamp(xDe(base.FinProduction()), xProd, r.right() + 1);
    const QRect barre = r.adjusted(0, 1, 0, -2);
    // Changeover and dismount: the preparation hatch.
    const QColor fondHachure = base.DebutOF() < maintenant ? m_options.CouleurFinalisation : m_options.CouleurFutur;
    if (xProd > barre.left() || barre.right() + 1 > xFinProd) {
        const QBrush preparation(hachure(4, m_options.CouleurPreparation, fondHachure));
        if (xProd > barre.left()) {
            p.fillRect(QRect(barre.left(), barre.top(), xProd - barre.left(), barre.height()), preparation);
        }
        if (barre.right() + 1 > xFinProd) {
            p.fillRect(QRect(xFinProd, barre.top(), barre.right() + 1 - xFinProd, barre.height()), preparation);
        }
    }
    // At least one pixel wide, so that a very short production still leaves a trace.
    const QRect production(xProd, barre.top(), std::max(1, xFinProd - xProd), barre.height());
    const QRect haut(production.left(), production.top(), production.width(), production.height() / 2);
    // Takes the odd row: a height of 17 splits into 8 above and 9 below, with no gap between.
    const QRect bas(production.left(), haut.bottom() + 1, production.width(), production.height() - haut.height());
    const bool clos = of.etat() > 4;
    const bool recherche = !m_options.Recherche.isEmpty();
    const bool groupe = !grise && !clos && m_options.Retassage.contient(base);
    // First match wins: grey, closed (red while a search is on, to stand out), the highlighted
    // group, then the order's own colour. c2 follows the same order for the lower half.
    const QColor c1 = grise    ? m_options.CouleurGrise
                      : clos   ? (recherche ? QColor(Qt::red) : m_options.CouleurClos)
                      : groupe ? m_options.CouleurRetasserGroupe
                               : depuisEntier(of.Couleur1);
    const QColor c2 = grise    ? m_options.CouleurGrise
                      : clos   ? (recherche ? QColor(Qt::red) : m_options.CouleurClos)
                      : groupe ? m_options.CouleurRetasserGroupe
                               : depuisEntier(of.Couleur2);
    // The frame: late, early, invalid, or the board's. First rule that
    // applies: the order's own frame (an invalid order), none for a grey or
    // closed one, early, late, then the board's.
    const bool retard = of.DateAuPlusTard > 0 && of.DateAuPlusTard < kPasDeLimite && base.FinOF() > of.DateAuPlusTard;
    const bool avance = of.DateAuPlusTot > 0 && base.DebutOF() < of.DateAuPlusTot;
    const std::uint32_t propre = m_planning.CouleurCadre(of, m_dessinFlottant);
    QColor couleurCadre;
    int epaisseur = 1;
    if (grise || clos) {
        // A grey or closed order has no frame of its own.
        if (!grise && propre != kCouleurAucune) {
            // Reached by a closed order that isn't grey: it keeps the colour CouleurCadre gave,
            // but never shows as early or late. A grey one gets no frame at all.
            couleurCadre = depuisEntier(propre);
        }
    } else if (propre != kCouleurAucune) {
        couleurCadre = depuisEntier(propre);
    } else if (avance || retard) {
        // An order both early and late shows as early. These two frames are two pixels thick, the
        // others one.
        couleurCadre = avance ? m_options.CouleurOFAvance : m_options.CouleurOFRetard;
        epaisseur = 2;
    } else if (m_options.CouleurCadreOFs.isValid()) {
        couleurCadre = m_options.CouleurCadreOFs;
    }
    const int bord = m_options.BordureOF;
    if (couleurCadre.isValid() && bord == 0) {
        // The frame's colour under the whole bar, the halves inside it: three
        // fills where outline and halves took six (thousands of bars a paint).
        p.fillRect(production, couleurCadre);
        // Shrinking by the thickness lets the fill underneath show all round as the frame. This
        // works only without a border: with one, the frame lies inside the halves and has to be
        // drawn over them.
        const QRect dedans = production.adjusted(epaisseur, epaisseur, -epaisseur, -epaisseur);
        p.fillRect(haut & dedans, c1);
        p.fillRect(bas & dedans, c2);
    } else {
        p.fillRect(haut, c1);
        p.fillRect(bas, c2);
        if (couleurCadre.isValid()) {
            // The extra -1 makes up for Cadre covering one column and one row more than the size
            // it is given.
            const QRect cadre = production.adjusted(bord, bord, -1 - bord, -1 - bord);
            Cadre(p, cadre, couleurCadre);
            if (epaisseur == 2) {
                Cadre(p, cadre.adjusted(1, 1, -1, -1), couleurCadre);
            }
        }
    }
    // Another order has this number: the upper half ends with its operation tag.
    int marque = 0;
    const auto* ktr = dynamic_cast<const TUnOfKTR*>(&of);
    const bool sousTraitance = m_sousTraitance;
    // The number must be shared, and there must be something to show: an operation, or
    // subcontracting, where the tag is worked out below even if the operation is empty.
    if (ktr != nullptr && (sousTraitance || !ktr->OperationGPAO.empty()) && m_partages.count(of.NumeroOF) != 0) {
        // A subcontractor's bars say which part they are: 1 the order, 2 "A1", 3 "A2".
        QString tag = QString::fromStdString(ktr->OperationGPAO);
        if (sousTraitance) {
            // Checks the form before tag.at(1) is read, as an empty or one-letter tag would be out
            // of range. A positive CleOF gives "1" whatever the tag; a form not recognised gives
            // "?".
            const bool lisible = ktr->CleOF > 0 || (tag.size() == 2 && tag.at(0) == u'A' && tag.at(1).isDigit());
            tag = ktr->CleOF > 0 ? QStringLiteral("1")
                  : lisible      ? QString::number(tag.at(1).digitValue() + 1)
                                 : QStringLiteral("?");
        }
        const int largeur = p.fontMetrics().horizontalAdvance(tag) + 6;
        // The tag gives way to the text: one 20 pixels wide appears only on a production part
        // wider than 36.
        if (production.width() > largeur + 16) {
            const QRect boite(haut.right() - largeur - 1, haut.top() + 1, largeur, std::max(haut.height() - 2, 4));
            p.fillRect(boite, Qt::white);
            Cadre(p, boite.adjusted(0, 0, -1, -1), Qt::black);
            p.setPen(Qt::black);
            p.drawText(boite, Qt::AlignCenter, tag);
            // Taken off the right of the upper text's rectangle, so that the text is cut before
            // the tag and not written over it.
            marque = largeur + 2;
        }
    }
    if (production.width() > 12) {
        texte(p, haut.adjusted(3, 0, -3 - marque, 0), texteOF(of, m_options.AffichageSurOFSup), c1);
        texte(p, bas.adjusted(3, 0, -3, 0), texteOF(of, m_options.AffichageSurOFInf), c2);
    }
}

const QFont& CacheTextes::police(const QFont& base, bool gras, int pixels)
{
    if (base.family() != m_famille || base.pointSize() != m_pointsBase) {
        // Another font: every layout goes.
        m_famille = base.family();
        // Only family and point size are compared. The layouts go along with the fonts because
        // their keys hold just weight and pixel size: a text laid out in the old family would
        // otherwise be found again.
        m_pointsBase = base.pointSize();
        m_polices.clear();
        m_textes.clear();
        m_nbTextes = 0;
    }
    // One number holds size and weight: 12 is plain, -12 bold. The size must be above 0 for this
    // to work; RenduPlanche::texte never asks for less than 7.
    const int cle = gras ? -pixels : pixels;
    auto it = m_polices.find(cle);
    if (it == m_polices.end()) {
        QFont police = base;
        police.setBold(gras);
        police.setPixelSize(pixels);
        it = m_polices.insert(cle, police);
    }
    return *it;
}

const QStaticText& CacheTextes::texte(const QFont& police, const QString& t)
{
    // Bounded: a board of many orders scrolled for hours starts afresh.
    if (m_nbTextes > 40000) {
        // The count covers all sizes together. Clearing also ends the life of references returned
        // earlier, so a caller must be done with one before asking for the next.
        m_textes.clear();
        m_nbTextes = 0;
    }
    // The same key as in police(), so the font must come from there: one set in points has a
    // pixelSize() of -1 and all such sizes would share one table.
    const int cle = police.bold() ? -police.pixelSize() : police.pixelSize();
    QHash<QString, QStaticText>& textes = m_textes[cle];
    auto it = textes.find(t);
    if (it == textes.end()) {
        QStaticText statique(t);
        // Keeps Qt from guessing: a reference containing "<" or "&" is shown as typed and not read
        // as markup.
        statique.setTextFormat(Qt::PlainText);
        statique.setPerformanceHint(QStaticText::AggressiveCaching);
        // Laid out now with this font, so that size(), which the caller uses to centre the text,
        // is already right.
        statique.prepare(QTransform(), police);
        it = textes.insert(t, statique);
        ++m_nbTextes;
    }
    return *it;
}

void RenduPlanche::texte(QPainter& p, const QRect& r, const QString& t, const QColor& fond) const
{
    if (t.isEmpty() || r.height() < 6) {
        return;
    }
    p.save();
    // Intersected, not replaced: the board's own clip still holds, and text on a half-hidden line
    // cannot run into the scale. restore() brings the former clip back.
    p.setClipRect(r, Qt::IntersectClip);
    // The text fits its half: never taller than the half allows.
    // The size the options chose ("FontePlanningTaille"), never taller than the half allows.
    const int voulue = m_options.Police.pixelSize() > 0
                           ? m_options.Police.pixelSize()
                           : static_cast<int>(std::lround(m_options.Police.pointSizeF() * 96 / 72));
    // The wanted size is the pixel size, or else points at 96 dpi, so 9 points make 12 pixels. A
    // half 10 high then gets 8, one 20 high gets 12, and nothing goes below 7. The inner max keeps
    // the upper bound from falling under the lower one, which std::clamp requires.
    const QFont& police = m_options.Textes->police(m_options.Police, m_options.EcritGras,
                                                   std::clamp(r.height() - 2, 7, std::max(7, voulue)));
    p.setFont(police);
    const QStaticText& statique = m_options.Textes->texte(police, t);
    // Centred by height; a text taller than its half starts above it and is trimmed equally at top
    // and bottom by the clip.
    const QPointF origine(r.left(), r.top() + (r.height() - statique.size().height()) / 2);
    if (m_options.EcritLumiere) {
        p.setPen(Qt::white);
        // Four white copies, one pixel off along each diagonal, make a halo that keeps the black
        // text readable on any bar colour.
        for (const QPointF d : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)}) {
            p.drawStaticText(origine + d, statique);
        }
        p.setPen(Qt::black);
    } else {
        // Each channel moves by half the range, so the ink is always far from the ground: 200
        // gives 72, 0 gives 128. An inverted colour would vanish on mid grey, where 128 turns into
        // 127.
        p.setPen(QColor((fond.red() + 128) % 256, (fond.green() + 128) % 256, (fond.blue() + 128) % 256));
    }
    p.drawStaticText(origine, statique);
    p.restore();
}

void RenduPlanche::dessineEchelle(QPainter& p, Instant maintenant) const
{
    const int h = m_geo.hauteurEchelle();
    const QRect echelle(0, 0, m_geo.Taille.width(), h);
    p.fillRect(echelle, QColor(240, 240, 240));
    p.setPen(QColor(120, 120, 120));
    p.drawLine(0, h - 1, m_geo.Taille.width(), h - 1);
    QFont police = m_options.Police;
    // A fixed size whatever font the options hold, because the label rows below are fixed at 14
    // pixels each.
    police.setPixelSize(11);
    p.setFont(police);
    const std::vector<Instant> marques = m_geo.graduations();
    const double intervalle = m_geo.intervalleGraduation();
    for (std::size_t i = 0; i < marques.size(); ++i) {
        const auto x = m_geo.x(marques[i]);
        if (!x || *x > m_geo.LargeurNomMachine + m_geo.largeurGraphique()) {
            continue;
        }
        const QDateTime d = enDate(marques[i]);
        // Counted from midnight, not from the first one shown, so labels stay put while scrolling.
        const bool etiquette = std::llround(marques[i] / intervalle) % 2 == 0;
        // Every second mark gets a label. With one-day steps, mark 45000 is labelled and 45001 is
        // not; with quarter days, 45000.25 is the 180001st step, odd, so it gets no label.
        p.setPen(QColor(80, 80, 80));
        if (etiquette) {
            p.drawLine(*x, 2, *x, h - 1);
            QString jour = QString::fromLatin1(kJours[JourSemaine(marques[i]) - 1]);
            if (m_options.InfoSemaine) {
                jour += QStringLiteral(" (S%1)").arg(NumeroSemaine(d.date()));
            }
            // A label may run up to the next labelled mark, two steps away, less 6 pixels: 8 days
            // over 800 pixels in one-day steps leave 194.
            const int largeur = static_cast<int>(2 * intervalle * m_geo.largeurGraphique() / m_geo.duree()) - 6;
            p.setPen(Qt::black);
            p.drawText(QRect(*x + 3, 1, largeur, 14), Qt::AlignLeft | Qt::AlignVCenter, jour);
            p.drawText(QRect(*x + 3, 15, largeur, 14), Qt::AlignLeft | Qt::AlignVCenter,
                       d.toString(QStringLiteral("dd/MM/yyyy")));
            if (m_geo.AfficherHeures) {
                p.drawText(QRect(*x + 3, 29, largeur, 14), Qt::AlignLeft | Qt::AlignVCenter,
                           d.toString(QStringLiteral("HH:mm")));
            }
        } else if (m_geo.AfficherHeures) {
            // Unlabelled marks show as short ticks, and only when the hours are displayed;
            // otherwise they leave no trace.
            p.drawLine(*x, h - 8, *x, h - 1);
        }
    }
    // The name column's corner, and now.
    p.fillRect(QRect(0, 0, m_geo.LargeurNomMachine, h - 1), QColor(225, 225, 225));
    // Drawn after the corner has been filled, and stopped above the scale's bottom line;
    // dessineLigne carries the same red line on through the rows.
    if (const auto x = m_geo.x(maintenant)) {
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(*x, 0, *x, h - 1);
    }
}

}  // namespace velt::planning
