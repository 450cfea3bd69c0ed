#pragma once

#include <span>

namespace velt::scenarios {

// The scenario numbers, named once from the table of scenarios.def: switch on
// `Scenario::TopCycle` rather than on 3.
struct Scenario {
    enum Numero : int {
#define SCENARIO(numero, nom, journal, propriete, procedure, gestion, champs) nom = numero,
#include "scenarios.def"
#undef SCENARIO
        NbScenarios,  // one past the last row of the table
        // The generic controllers' set ends with the end of production.
        NbScenariosGeneriques = FinProduction + 1,
        Memoire = 255,
    };
};

// What the handlers answer, named once from the table of resultats.def.
enum class Resultat : int {
#define RESULTAT(nom, code, texte) nom = code,
#include "resultats.def"
#undef RESULTAT
};
constexpr int Code(Resultat resultat) { return static_cast<int>(resultat); }
// A procedure's own answer (0 to 999), passed on as the result.
constexpr Resultat Reponse(int valeur) { return static_cast<Resultat>(valeur); }
// Taken and recorded: the layer's follow-up runs (a status of 1000 and up
// was taken without recording).
constexpr bool Enregistre(Resultat resultat) { return Code(resultat) >= 0 && resultat < Resultat::NonEnregistre; }
// The journal's text of a failure (UTF-8); "" when the handler words it.
const char* TexteResultat(Resultat resultat);

// Who handles a scenario (the column of scenarios.def).
enum class Gestion { Trame, Aucun, Generique, Usine, UsineAutomate };

struct DescriptionScenario {
    int numero;
    const char* journal;    // UTF-8
    const char* propriete;  // "" for none
    const char* procedure;  // "" for none
    Gestion gestion;
};

// The rows of the table, in number order (row n is scenario n).
std::span<const DescriptionScenario> TableScenarios();
// The row of a scenario number; nullptr outside the table.
const DescriptionScenario* DecritScenario(int numero);

}  // namespace velt::scenarios
