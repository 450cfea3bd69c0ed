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
        Memoire = 255,
    };
};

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
