#pragma once

#include <span>

namespace velt::scenarios {

// The scenario numbers, named once from the table of scenarios.def: switch on
// `Scenario::TopCycle` rather than on 3.
struct Scenario {
    enum Numero : int {
#define SCENARIO(numero, nom, journal, propriete, procedure) nom = numero,
#include "scenarios.def"
#undef SCENARIO
        NbScenarios,  // one past the last row of the table
        // The generic controllers' set ends with the end of production.
        NbScenariosGeneriques = FinProduction + 1,
        Memoire = 255,
    };
};

// The failures of the handlers, named once from the table of resultats.def.
enum class Resultat : int {
#define RESULTAT(nom, code, texte) nom = code,
#include "resultats.def"
#undef RESULTAT
};
// The journal's text of a failure (UTF-8); "" when the handler words it.
const char* TexteResultat(Resultat resultat);

// What a handler answers, beside the procedures' own results (0 and up) and
// the failures, for a scenario it took without recording it.
enum class Statut : int {
    NonTraite = 255,       // no handler in this layer, or no procedure set for it
    NonEnregistre = 1000,  // the order does not run on the line: taken, not recorded
};
constexpr int Code(Statut statut) { return static_cast<int>(statut); }

struct DescriptionScenario {
    int numero;
    const char* journal;    // UTF-8
    const char* propriete;  // "" for none
    const char* procedure;  // "" for none
};

// The rows of the table, in number order (row n is scenario n).
std::span<const DescriptionScenario> TableScenarios();
// The row of a scenario number; nullptr outside the table.
const DescriptionScenario* DecritScenario(int numero);
// The procedure component recording a scenario; nullptr when it has none.
const char* ProprieteScenario(int numero);

}  // namespace velt::scenarios
