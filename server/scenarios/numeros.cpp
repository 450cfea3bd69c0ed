/*
 * Builds the scenario table at compile time from scenarios.def and answers lookups in it by
 * number. The Scenario enumeration expands the same rows, so names and table share one source. A
 * static check ties each row's position to its number, which lets DecritScenario index directly
 * instead of searching.
 */
#include "numeros.h"

#include <array>

namespace velt::scenarios {

namespace {

constexpr std::array kTable = {
#define GESTION_TRAME Gestion::Trame
#define GESTION_AUCUN Gestion::Aucun
#define GESTION_GENERIQUE Gestion::Generique
#define GESTION_USINE Gestion::Usine
#define GESTION_USINE_AUTOMATE Gestion::UsineAutomate
#define SCENARIO(numero, nom, journal, propriete, procedure, gestion, champs) \
    DescriptionScenario{numero, journal, propriete, procedure, GESTION_##gestion},
#include "scenarios.def"
#undef SCENARIO
#undef GESTION_TRAME
#undef GESTION_AUCUN
#undef GESTION_GENERIQUE
#undef GESTION_USINE
#undef GESTION_USINE_AUTOMATE
};

// Row n is scenario n: dispatch and names index the table by number.
constexpr bool tableEnOrdre()
{
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        if (kTable[i].numero != static_cast<int>(i)) {
            return false;
        }
    }
    return kTable.size() == Scenario::NbScenarios;
}
static_assert(tableEnOrdre(), "scenarios.def: rows in number order, without gaps");

}  // namespace

std::span<const DescriptionScenario> TableScenarios() { return kTable; }

const char* TexteResultat(Resultat resultat)
{
    // A procedure's own answer cast by Reponse may match no listed case; it then leaves the switch
    // and gets the empty text.
    switch (resultat) {
#define RESULTAT(nom, code, texte) \
    case Resultat::nom:            \
        return texte;
#include "resultats.def"
#undef RESULTAT
    }
    return "";
}

const DescriptionScenario* DecritScenario(int numero)
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return numero >= 0 && numero < static_cast<int>(kTable.size()) ? &kTable[static_cast<std::size_t>(numero)]
                                                                   : nullptr;
}

}  // namespace velt::scenarios
