#include "numeros.h"

#include <array>

namespace velt::scenarios {

namespace {

constexpr std::array kTable = {
#define SCENARIO(numero, nom, journal, propriete, procedure) DescriptionScenario{numero, journal, propriete, procedure},
#include "scenarios.def"
#undef SCENARIO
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
    return numero >= 0 && numero < static_cast<int>(kTable.size()) ? &kTable[static_cast<std::size_t>(numero)]
                                                                   : nullptr;
}

const char* ProprieteScenario(int numero)
{
    const DescriptionScenario* d = DecritScenario(numero);
    return d != nullptr && *d->propriete != '\0' ? d->propriete : nullptr;
}

}  // namespace velt::scenarios
