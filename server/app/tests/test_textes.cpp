/*
 * Pins the exact wording of the log texts by comparing each result with a literal string. Scenario
 * messages are filled in by hand through their setters, so neither a server nor a database is
 * involved. The duration calls also raise the process-wide maximum kept by the code under test,
 * which no test here reads.
 */
#include "textesjournal.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace velt::serveur;

namespace {

TEST(TextesJournal, DurationsSuffixesAndPrefixes)
{
    struct Cas {
        qint64 ms;
        const char* texte;
    };
    // Both sides of the grouping limit: 12345678 has eight digits and is split in threes,
    // 123456789 has nine and stays unbroken. A negative duration leaves only the closing
    // parenthesis.
    const Cas durees[] = {{0, "durée<1ms)"},
                          {-3, ")"},
                          {7, "durée=7ms)"},
                          {12345, "durée=12 345ms)"},
                          {1000, "durée=1 000ms)"},
                          {12345678, "durée=12 345 678ms)"},
                          {123456789, "durée=123456789ms)"}};
    for (const Cas& c : durees) {
        EXPECT_EQ(TexteDuree(c.ms), QString::fromUtf8(c.texte)) << c.ms;
    }
    EXPECT_EQ(SuffixeResultat(100000, 3), " (exception, durée=3ms)");
    EXPECT_EQ(SuffixeResultat(-1019, 0), " (erreur=-1019, durée<1ms)");
    EXPECT_EQ(SuffixeResultat(0, 12), " (ok=0, durée=12ms)");
    // Number 3 with 0 seconds shows line, order and message; number 1 with 4 seconds drops them
    // and shows only the elapsed time.
    EXPECT_EQ(PrefixeScenario(3, "TopCycle", 2, 102, "Presse", 7, 17, 0),
              "scénario TopCycle : ligne=2(102=Presse), of=7, msg=17");
    EXPECT_EQ(PrefixeScenario(1, "Init", 2, 102, "Presse", 7, 17, 4), "scénario Init (rq : tps écoulés = 4s)");
}

TEST(TextesJournal, FieldsOfTheScenarios)
{
    velt::plc::TUnScenario cycle;
    cycle.setScenario(3);
    cycle.setTopCycle_Qte(500);
    cycle.setTopCycle_NbCycle(250);
    cycle.setTopCycle_CadenceReel(60);
    const auto etat = [](int code) { return code == 6000 ? QStringLiteral("Panne") : QString(); };
    EXPECT_EQ(ChampsScenario(cycle, etat, -1), ", qté=500, nbcycle=250, cadence=60");
    // Setting the coefficient brings the message to the size from which ChampsScenario prints it;
    // until then the field is left out, not shown as 0.
    cycle.setTopCycle_CoeffCadence(2);
    EXPECT_EQ(ChampsScenario(cycle, etat, -1), ", qté=500, nbcycle=250, cadence=60, coeff cadence=2");
    velt::plc::TUnScenario evt;
    evt.setScenario(4);
    evt.setEvtPoste_Evt(6000);
    EXPECT_EQ(ChampsScenario(evt, etat, -1), ", état=Panne(6000)");
    velt::plc::TUnScenario rebut;
    rebut.setScenario(6);
    rebut.setRebut_Quantite(3);
    rebut.setRebut_Defaut(99);
    EXPECT_EQ(ChampsScenario(rebut, etat, -1), ", qte=3, def=manuel, cause=manuel (appel supervision)");
    // A correction of 5 scrapped pieces, not 4294967291.
    rebut.setRebut_Quantite(static_cast<velt::plc::DoubleMot>(-5));
    EXPECT_EQ(ChampsScenario(rebut, etat, -1), ", qte=-5, def=manuel, cause=manuel (appel supervision)");
}

}  // namespace

namespace {

TEST(TextesJournal, ChangedOrderMaterialLotAndMemory)
{
    EXPECT_EQ(TexteModificationOF(0), "");
    EXPECT_EQ(TexteModificationOF(0x0003), " (OF1=quantité,cadence)");
    // 0x0401 has bit 0 in the low byte, for OF1, and bit 2 in the high byte, for OF2.
    EXPECT_EQ(TexteModificationOF(0x0401), " (OF1=quantité,OF2=empr)");
    EXPECT_EQ(TexteModificationOF(0x0800), " (OF2=litige)");
    EXPECT_EQ(TexteKo(1234567), "1 205ko");
    EXPECT_EQ(TexteKo(512), "0ko");

    velt::plc::TUnScenario lot;
    lot.setScenario(15);
    lot.setLotMP_Quantite(25);
    lot.setLotMP_CodeLotMatiere("L1234567");
    lot.setLotMP_CodeMatiere(0);
    lot.setLotMP_CodeMatiereChaine("PP-1234567");
    lot.setLotMP_CodeOFCodeBarre("X0000012");
    // An empty function will do here, because the LotMP case never asks for a state label.
    EXPECT_EQ(ChampsScenario(lot, {}, -1), ", quantité=25, lot=L1234567, matière=\"PP-1234567\",OF=\"X0000012\"");
    // A nonzero material code adds a first line of its own and drops the OF barcode.
    lot.setLotMP_CodeMatiere(7);
    EXPECT_EQ(ChampsScenario(lot, {}, -1).split('\n'),
              (QStringList{", quantité=25, lot=L1234567, code matière=7",
                           ", quantité=25, lot=L1234567, matière=\"PP-1234567\""}));
}

}  // namespace
