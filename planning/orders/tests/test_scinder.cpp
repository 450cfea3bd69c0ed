// The split and link dialogs as a planner fills them in.
#include "orders/lier.h"
#include "orders/scinder.h"
#include "testing/interfacegestion.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::planning;

namespace {

// Parts past the count come out as 0, and the division rounds down: 7 in 2 gives 3 and 4, 10 in 3
// gives 3, 3 and 4. With 2 in 3 the first two parts are 0, so a share can hold parts that
// RefusScission turns down when three orders are asked for.
TEST(Scission, RepartirSharesTheTotalTheRestOnTheLast)
{
    struct Cas {
        int total;
        int nombre;
        QuantitesScission attendu;
    };
    const Cas cas[] = {
        {10, 3, {3, 3, 4}}, {10, 2, {5, 5, 0}}, {7, 2, {3, 4, 0}}, {7, 1, {7, 0, 0}}, {2, 3, {0, 0, 2}},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(std::to_string(k.total) + " en " + std::to_string(k.nombre));
        EXPECT_EQ(Repartit(k.total, k.nombre), k.attendu);
    }
}

// RefusScission takes the quantities by reference and answers with the message to show, empty when
// the split is accepted. The total is 10 throughout. Both results matter: the text, and what is
// left in the quantities afterwards, since parts beyond the chosen count are reset to 0 even on a
// refusal, as {0, 10, 3} in 2 becoming {0, 10, 0} shows.
TEST(Scission, QuantitiesAreCheckedBeforeAnythingChanges)
{
    struct Cas {
        const char* nom;
        int nombre;
        QuantitesScission saisies;
        PartiesRetirables retirables;
        const char* refus;
        QuantitesScission gardees;
    };
    // The default lets both extra orders be removed. In the cases below the first flag stands for
    // the second order and the second flag for the third; a false one matters when the count drops
    // that order, so a split in 3 passes with both false.
    const PartiesRetirables libres;
    const Cas cas[] = {
        {"4 + 4 + 1 for 10",
         3,
         {4, 4, 1},
         libres,
         "La quantité spécifiée pour les OFs doit correspondre à la quantité totale",
         {4, 4, 1}},
        {"3 + 3 + 4", 3, {3, 3, 4}, libres, "", {3, 3, 4}},
        {"a part below 1", 3, {5, 5, 0}, libres, "Toutes les quantités doivent être positive", {5, 5, 0}},
        {"the first below 1", 2, {0, 10, 3}, libres, "Toutes les quantités doivent être positive", {0, 10, 0}},
        {"in 2 clears the third", 2, {5, 5, 3}, libres, "", {5, 5, 0}},
        {"not split clears both", 1, {10, 5, 3}, libres, "", {10, 0, 0}},
        {"not split while A1 runs",
         1,
         {10, 0, 0},
         {false, true},
         "Impossible de supprimer le 2eme OF : OF en cours ou terminé",
         {10, 0, 0}},
        {"in 2 while A2 runs",
         2,
         {5, 5, 0},
         {true, false},
         "Impossible de supprimer le 3eme OF : OF en cours ou terminé",
         {5, 5, 0}},
        {"in 3 while both run", 3, {2, 4, 4}, {false, false}, "", {2, 4, 4}},
        {"no wrap past the largest integer",
         3,
         {2147483647, 2147483647, 18},
         libres,
         "La quantité spécifiée pour les OFs doit correspondre à la quantité totale",
         {2147483647, 2147483647, 18}},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        // A copy, because the call may rewrite the quantities and the table is const.
        QuantitesScission q = k.saisies;
        EXPECT_EQ(RefusScission(k.nombre, q, 10, k.retirables), QString::fromUtf8(k.refus));
        EXPECT_EQ(q, k.gardees);
    }
}

// Follows one dialog from an unsplit order to an accepted split in three, then checks what two
// others show on opening. The count on opening follows from the quantities: {5, 3, 2} opens on 3
// and {5, 5, 0} on 2, and the total shown is their sum.
TEST(Scission, TheDialogOpensOnTheSplitAsItIsAndRefusesWithABeep)
{
    test::InterfaceGestionTest ui;
    {
        TFormScinder d(QStringLiteral("OF24002"), {100, 0, 0}, {}, true, ui);
        EXPECT_EQ(d.windowTitle(), "Scinder un OF");
        EXPECT_EQ(d.nombre()->currentText(), "Ne pas scinder l'OF");
        EXPECT_FALSE(d.quantite(1)->isEnabled());
        EXPECT_EQ(d.libelle(0)->text(), "Nombre de pièces sur le premier OF :");
        EXPECT_EQ(d.total()->text(), "100");
        // Index 0 is the unsplit choice, so index 2 means three orders and enables the third
        // field.
        d.nombre()->setCurrentIndex(2);
        EXPECT_TRUE(d.quantite(2)->isEnabled());
        d.repartir()->click();
        EXPECT_EQ(d.quantites(), (QuantitesScission{33, 33, 34}));
        // 40 + 33 + 34 makes 107 against a total of 100, hence the refusal and its single beep.
        // Setting the third field to 27 brings the sum back to 100.
        d.quantite(0)->setText(QStringLiteral("40"));
        EXPECT_FALSE(d.valide());
        EXPECT_EQ(ui.bips, 1);
        EXPECT_EQ(ui.messages.last(), "La quantité spécifiée pour les OFs doit correspondre à la quantité totale");
        d.quantite(2)->setText(QStringLiteral("27"));
        EXPECT_TRUE(d.valide());
    }
    TFormScinder enKilos(QStringLiteral("OF7"), {5, 3, 2}, {}, false, ui);
    EXPECT_EQ(enKilos.nombre()->currentText(), "Scinder l'OF en 3");
    EXPECT_EQ(enKilos.libelle(2)->text(), "Nombre de KG sur le troisième OF :");
    EXPECT_EQ(enKilos.total()->text(), "10");
    TFormScinder enDeux(QStringLiteral("OF7"), {5, 5, 0}, {}, true, ui);
    EXPECT_EQ(enDeux.nombre()->currentText(), "Scinder l'OF en 2");
}

// The dialog leaves the decision to the function it is given: valide() passes it the typed number,
// and a non-empty answer is a refusal shown to the user, while an empty one accepts.
TEST(Lien, TheLinkDialogSaysWhatItAsksAndStaysOnARefusal)
{
    test::InterfaceGestionTest ui;
    QStringList demandes;
    TFormLier d(
        QStringLiteral("OF26105"), QStringLiteral("inconnu"),
        [&](const QString& texte) {
            demandes.append(texte);
            return texte == "OF26105" ? QStringLiteral("L'OF ne peut pas être lié à lui même") : QString();
        },
        ui);
    EXPECT_EQ(d.windowTitle(), "OF lié");
    EXPECT_FALSE(d.isModal());
    EXPECT_TRUE(d.texte()->text().startsWith("Indiquez l'OF qui doit être fabriqué AVANT l'OF OF26105\nRemarque"));
    EXPECT_EQ(d.numero()->text(), "inconnu");
    d.setNumero(QStringLiteral("OF26105"));
    EXPECT_FALSE(d.valide());
    EXPECT_EQ(ui.messages.last(), "L'OF ne peut pas être lié à lui même");
    // The spaces around the number must be gone by the time the function sees it, which the last
    // check confirms. That list also shows one call per valide() and none from opening the dialog
    // or filling the field.
    d.numero()->setText(QStringLiteral(" OF26106 "));
    EXPECT_TRUE(d.valide());
    EXPECT_EQ(demandes, QStringList({"OF26105", "OF26106"}));
}

}  // namespace
