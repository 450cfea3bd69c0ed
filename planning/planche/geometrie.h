#pragma once

#include "planning.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

namespace velt::planning {

// Where things are on the planning board: the time axis at the zoom and scroll
// position, the lines and their sub-rows, and what lies under a point. No
// painting, no widgets: the board, its tests and the print all use it.
class GeometriePlanche {
public:
    enum class Zone { Echelle = 0, Dessous = 1, Noms = 2, Droite = 3, Graphique = 4 };
    struct LigneAffichee {
        int code = 0;
        int y = 0;  // top of the line
        int hauteur = 0;
        int sousLignes = 1;
    };
    struct Point {
        Zone zone = Zone::Graphique;
        int ligne = -1;  // index among the shown lines, -1 none
        int sousLigne = 0;
        Instant instant = 0;
    };

    static constexpr int kHauteurEchelle = 48;
    static constexpr int kHauteurEchelleSansHeures = 32;
    static constexpr int kLargeurScrollV = 14;
    static constexpr int kHauteurScrollH = 15;
    static constexpr int kZoomMax = 4096;
    static constexpr int kEcartGraduations = 80;

    QSize Taille{800, 600};
    Instant PlageDebut = 0;
    Instant PlageFin = 1;
    int Zoom = 1;
    int PosScrollBarHor = 0;
    int LargeurNomMachine = 50;
    int HauteurMiniLigne = 25;
    bool AfficherHeures = true;
    bool AfficherLigneVide = true;
    int DecalageVertical = 0;   // pixels the lines are scrolled up
    bool BorneDecalage = true;  // kept within the lines (off for a printed page)

    int hauteurEchelle() const { return AfficherHeures ? kHauteurEchelle : kHauteurEchelleSansHeures; }
    int largeurGraphique() const;
    int hauteurGraphique() const;
    double duree() const;  // days visible
    Instant DebutAffiche() const;
    Instant FinAffiche() const;
    // The x of an instant; none left of the chart or for an instant not positive.
    std::optional<int> x(Instant t) const;
    Instant instant(int x) const;

    // Zoom by a power of two, keeping the middle of the view in place.
    void setZoom(int zoom);
    void zoomAvant() { setZoom(Zoom * 2); }
    void zoomArriere() { setZoom(Zoom / 2); }
    int maxScroll() const { return (Zoom - 1) * largeurGraphique(); }
    // How far the lines may scroll up: their height past what the view shows.
    int maxDecalage() const { return std::max(0, m_hauteurLignes - hauteurGraphique()); }
    void setScroll(int position);

    // The lines of the board in display order, their heights from their sub-rows.
    void disposeLignes(const TPlanning& planning);
    const std::vector<LigneAffichee>& lignes() const { return m_lignes; }
    int hauteurSousLigne() const { return m_hauteurSousLigne; }
    int indexLigne(int code) const;

    Point sous(QPoint p) const;
    // The rectangle of an order's bar (its sub-row, its dates); empty when not shown.
    QRect rectangle(const TBaseOF& of) const;
    // The same on a line already found, with the view's scale worked out once
    // for a whole paint (start shown, pixels per day).
    struct Echelle {
        Instant debut = 0;
        double pixelsParJour = 0;
    };
    Echelle echelle() const { return {DebutAffiche(), largeurGraphique() / duree()}; }
    QRect rectangle(const TBaseOF& of, const LigneAffichee& ligne, const Echelle& e) const;

    // Graduations: the interval between labelled marks (days) and the marks from the first one.
    double intervalleGraduation() const;
    std::vector<Instant> graduations() const;

    // The automatic range: the orders' span with an hour either side (a day at least).
    static std::pair<Instant, Instant> PlageAuto(const TPlanning& planning, Instant maintenant);

private:
    std::vector<LigneAffichee> m_lignes;
    int m_hauteurLignes = 0;
    int m_hauteurSousLigne = 25;
};

// The name of a line as the board writes it.
QString NomLigneAffiche(const TUneLigne& ligne);

}  // namespace velt::planning
