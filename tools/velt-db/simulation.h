#pragma once

#include <QStringList>

namespace velt::db {
class Connexion;
}

namespace velt::outils {

// The controller simulator's orders, as the database holds them: for each line
// of a controller, "address/line=" then its orders, the one it runs first and
// then those planned on it by their start, each as
// "[+]code:number:cavities:carton:pieces left:cycle ms" (the tool's real
// cavities, the article's carton size, what is left of the quantity, and the
// cycle time that makes the order's rate with the tool's cavities; "+" for an
// order already started). With it the simulated plant makes what the orders
// say, and a database reused goes on from its own totals.
QStringList OrdresSimulation(db::Connexion& connexion, int ordresParLigne = 4);

}  // namespace velt::outils
