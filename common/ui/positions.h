#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace velt {

class TParametres;

// The geometry a window gets from what was stored: values clamped to the screen,
// size only when both sides exceed 10 pixels (and never below the window's minimum),
// centred when nothing was stored. Returns false when X or Y was missing.
struct PositionStockee {
    bool xy = false;  // X and Y were both found
    int x = 0, y = 0, w = 0, h = 0;
};
bool CalculePosition(const PositionStockee& stockee, bool avecTaille, const QSize& ecran, const QSize& actuelle,
                     const QSize& minimum, QRect& resultat);

bool RestaurePositionFenetre(TParametres& parametres, QWidget& fenetre, bool avecTaille);
void SauvePositionFenetre(TParametres& parametres, const QWidget& fenetre, bool avecTaille);
// Window state: 0 normal, 1 minimised, 2 maximised.
void SauveEtatFenetre(TParametres& parametres, const QWidget& fenetre);
int LitEtatFenetre(TParametres& parametres, const QWidget& fenetre);

}  // namespace velt
