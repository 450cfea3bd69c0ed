/*
 * Converts between dates and pixels and lays out the board's lines, so that drawing and hit
 * testing share the same arithmetic. The time axis is recomputed from the range, zoom, scroll and
 * size on each call, so a change there takes effect at once. Line positions, by contrast, are
 * stored by disposeLignes(), which must run again after a change to the planning, the size or the
 * vertical scroll before lines or bars are looked up. Instants are counted in days, fractions
 * being the time of day.
 */
#include "geometrie.h"

#include <algorithm>
#include <cmath>

namespace velt::planning {

// At least 1, since the conversions divide by it even when the window is narrower than its
// margins.
int GeometriePlanche::largeurGraphique() const
{
    return std::max(1, Taille.width() - LargeurNomMachine - kLargeurScrollV);
}

int GeometriePlanche::hauteurGraphique() const
{
    return std::max(1, Taille.height() - hauteurEchelle() - kHauteurScrollH);
}

// Each doubling of the zoom halves the span: a range of 2 days at zoom 4 shows 12 hours. The floor
// keeps later divisions valid for an empty or reversed range.
double GeometriePlanche::duree() const { return std::max(1e-6, (PlageFin - PlageDebut) / std::max(1, Zoom)); }

Instant GeometriePlanche::DebutAffiche() const { return PlageDebut + PosScrollBarHor * duree() / largeurGraphique(); }

Instant GeometriePlanche::FinAffiche() const { return DebutAffiche() + duree(); }

// The tolerance on the left keeps an instant lying on the chart's edge despite rounding. There is
// no limit at the right, so callers clip there; the cap at 1e8 merely keeps the rounded value
// within an int.
std::optional<int> GeometriePlanche::x(Instant t) const
{
    if (t <= 0) {
        return std::nullopt;
    }
    const double position = LargeurNomMachine + (t - DebutAffiche()) * largeurGraphique() / duree();
    if (position < LargeurNomMachine - 1e-6) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(std::min(position, 1e8)));
}

// The inverse of x(), without its limits: a pixel over the name column gives an instant before the
// displayed start.
Instant GeometriePlanche::instant(int px) const
{
    return DebutAffiche() + (px - LargeurNomMachine) * duree() / largeurGraphique();
}

void GeometriePlanche::setZoom(int zoom)
{
    // Rounds down to a power of two within the limits: 5 becomes 4, and 0 becomes 1.
    int z = 1;
    while (z * 2 <= std::clamp(zoom, 1, kZoomMax)) {
        z *= 2;
    }
    if (z == Zoom) {
        return;
    }
    // The middle must be taken before Zoom changes, because duree() depends on it. For a 10-day
    // range 1000 pixels wide, going from 1 to 2 keeps day 5 centred: the view starts at day 2.5, a
    // scroll of 500. Near the ends of the range setScroll() clamps, and the middle shifts.
    const Instant milieu = DebutAffiche() + duree() / 2;
    Zoom = z;
    const double debut = milieu - duree() / 2;
    setScroll(static_cast<int>(std::lround((debut - PlageDebut) * largeurGraphique() / duree())));
}

void GeometriePlanche::setScroll(int position) { PosScrollBarHor = std::clamp(position, 0, maxScroll()); }

// Rebuilds the shown lines, then derives one common sub-row height and stacks the lines from it.
// It may also change DecalageVertical, pulling it back within bounds.
void GeometriePlanche::disposeLignes(const TPlanning& planning)
{
    m_lignes.clear();
    auto& liste = const_cast<TListeOF&>(planning.Liste);
    int totalSousLignes = 0;
    for (int i = 0; i < planning.NbLignes(); ++i) {
        const TUneLigne& l = *planning.LigneIndex(i);
        const int nb = liste.NbOF(l.CodePoste);
        if (!AfficherLigneVide && nb == 0) {
            continue;
        }
        if (const auto* ktr = dynamic_cast<const TUneLigneKTR*>(&l);
            ktr != nullptr && (ktr->Masque || ktr->MasqueFiltre)) {
            continue;
        }
        LigneAffichee a;
        a.code = l.CodePoste;
        a.sousLignes = std::max(1, liste.NbSousLignes(l.CodePoste));
        totalSousLignes += a.sousLignes;
        m_lignes.push_back(a);
    }
    // All sub-rows share the height when they fit at the minimum; else the
    // minimum, and the lines scroll.
    const int disponible = hauteurGraphique();
    m_hauteurSousLigne = HauteurMiniLigne;
    // With 300 pixels and a minimum of 25, 10 sub-rows need 250 and get 30 each; 13 would need
    // 325, so they stay at 25 and scroll.
    if (totalSousLignes > 0 && totalSousLignes * HauteurMiniLigne <= disponible) {
        m_hauteurSousLigne = disponible / totalSousLignes;
    }
    // The lines never scroll past their last one, nor at all when they fit.
    m_hauteurLignes = totalSousLignes * m_hauteurSousLigne;
    if (BorneDecalage) {
        DecalageVertical = std::clamp(DecalageVertical, 0, std::max(0, m_hauteurLignes - disponible));
    }
    // Lines scrolled up can start above the scale's bottom edge or at a negative y; painting and
    // hit testing must allow for that.
    int y = hauteurEchelle() - DecalageVertical;
    for (LigneAffichee& a : m_lignes) {
        a.y = y;
        a.hauteur = a.sousLignes * m_hauteurSousLigne;
        y += a.hauteur;
    }
}

int GeometriePlanche::indexLigne(int code) const
{
    for (std::size_t i = 0; i < m_lignes.size(); ++i) {
        if (m_lignes[i].code == code) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The margins are tested before the lines, so a line that extends beneath the scale or the scroll
// bar is not picked there. Over the names the line is still found, and the instant is filled in
// for any zone.
GeometriePlanche::Point GeometriePlanche::sous(QPoint p) const
{
    Point r;
    r.instant = instant(p.x());
    if (p.y() < hauteurEchelle()) {
        r.zone = Zone::Echelle;
        return r;
    }
    if (p.y() >= Taille.height() - kHauteurScrollH) {
        r.zone = Zone::Dessous;
        return r;
    }
    if (p.x() >= Taille.width() - kLargeurScrollV) {
        r.zone = Zone::Droite;
        return r;
    }
    r.zone = p.x() < LargeurNomMachine ? Zone::Noms : Zone::Graphique;
    for (std::size_t i = 0; i < m_lignes.size(); ++i) {
        const LigneAffichee& l = m_lignes[i];
        if (p.y() >= l.y && p.y() < l.y + l.hauteur) {
            r.ligne = static_cast<int>(i);
            r.sousLigne = (p.y() - l.y) / std::max(1, m_hauteurSousLigne);
            break;
        }
    }
    return r;
}

QRect GeometriePlanche::rectangle(const TBaseOF& of) const
{
    const int index = indexLigne(of.CodeLigne);
    if (index < 0) {
        return {};
    }
    return rectangle(of, m_lignes[static_cast<std::size_t>(index)], echelle());
}

QRect GeometriePlanche::rectangle(const TBaseOF& of, const LigneAffichee& l, const Echelle& e) const
{
    const int gauche = LargeurNomMachine;
    const int droite = LargeurNomMachine + largeurGraphique();
    const double a = LargeurNomMachine + (of.DebutOF() - e.debut) * e.pixelsParJour;
    const double b = LargeurNomMachine + (of.FinOF() - e.debut) * e.pixelsParJour;
    // An order with no start date, or wholly outside the view, gives an empty rectangle.
    if (a > droite || b < gauche || of.DebutOF() <= 0) {
        return {};
    }
    // A bar running out of view is cut 2 pixels beyond the chart, which puts the cut ends outside
    // it. Cutting before rounding also keeps distant dates within an int.
    const int x1 = static_cast<int>(std::lround(std::max<double>(a, gauche - 2)));
    const int x2 = static_cast<int>(std::lround(std::min<double>(b, droite + 2)));
    // A sub-row number outside the line's current count is brought back to the nearest one, so the
    // bar stays on its line.
    const int sous = std::clamp(const_cast<TBaseOF&>(of).OFReel()->SousLigne, 0, l.sousLignes - 1);
    return QRect(x1, l.y + sous * m_hauteurSousLigne, std::max(1, x2 - x1), m_hauteurSousLigne);
}

// Picks the largest listed step that fits the minimum spacing, then a rounded multiple of it. At
// 800 pixels there are 10 cells: one day needs 144 minutes and gives 120, four days need 576 and
// give twice 360, or 720. Below one minute the raw spacing is used.
double GeometriePlanche::intervalleGraduation() const
{
    static const int pas[] = {1440, 720, 360, 120, 60, 30, 15, 10, 5, 2, 1};
    const int cellules = std::max(1, largeurGraphique() / kEcartGraduations);
    const double minimum = duree() / cellules;  // days
    const double minutes = minimum * 1440;
    if (minutes < 1) {
        return minimum;
    }
    for (int p : pas) {
        if (p <= minutes) {
            // Labels go on every second graduation, which keeps them apart.
            return std::round(minutes / p) * p / 1440.0;
        }
    }
    return minimum;
}

std::vector<Instant> GeometriePlanche::graduations() const
{
    std::vector<Instant> marques;
    const double i = intervalleGraduation();
    if (i <= 0) {
        return marques;
    }
    const Instant debut = DebutAffiche();
    const Instant jour = std::floor(debut);
    // Marks are counted from the start of the day, so they keep their dates while the view scrolls
    // within it. A view starting at 10.3 with a step of 0.25 has its first mark at 10.5; the
    // tolerance keeps a mark that falls on the start itself.
    Instant t = jour + std::ceil((debut - jour) / i - 1e-9) * i;
    for (; t <= FinAffiche() && marques.size() < 300; t += i) {
        marques.push_back(t);
    }
    return marques;
}

// Orders without a line or a start date are ignored, and a start of 0 means none has been found
// yet. With no usable order the range is one day from two hours before now. The end is capped at
// 3660 days from now, so one far date cannot stretch the axis without limit.
std::pair<Instant, Instant> GeometriePlanche::PlageAuto(const TPlanning& planning, Instant maintenant)
{
    Instant debut = 0;
    Instant fin = 0;
    for (std::size_t i = 0; i < planning.Liste.NbTotal(); ++i) {
        const TBaseOF* of = planning.Liste.Total(i);
        if (of->CodeLigne < 0 || of->DebutOF() <= 0) {
            continue;
        }
        debut = debut == 0 ? of->DebutOF() : std::min(debut, of->DebutOF());
        fin = std::max(fin, of->FinOF());
    }
    if (debut == 0) {
        return {maintenant - 2.0 / 24, maintenant - 2.0 / 24 + 1};
    }
    debut -= 1.0 / 24;
    fin = std::min(fin + 1.0 / 24, maintenant + 3660);
    if (fin - debut < 1) {
        fin = debut + 1;
    }
    return {debut, fin};
}

QString NomLigneAffiche(const TUneLigne& ligne) { return QString::fromStdString(ligne.NomAffiche()); }

}  // namespace velt::planning
