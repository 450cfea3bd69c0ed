/*
 * Checks which journal lines the debug console shows, when it shows them and in what colour. The
 * tests write lines to a journal and read the console's view back. Time is a counter they move by
 * hand, and the refresh timer is a callback that merely counts requests, so nothing here waits.
 */
#include "console.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt::services;

namespace {

// The order of the members matters: each of the folder, files, journal and console is built from
// the one before it. The console's clock reads tick, so a test moves time by adding to it.
struct Console : ::testing::Test {
    QTemporaryDir dossier;
    FichiersJournal fichiers{dossier.filePath("Debug")};
    Journal journal{fichiers};
    quint64 tick = 100000;
    int bips = 0;
    int minuteries = 0;
    ConsoleDebug console{journal, [this] { return tick; }, [] { return QStringLiteral("10:00:00"); }};
    void SetUp() override
    {
        console.bip = [this] { ++bips; };
        console.demarreMinuterie = [this] { ++minuteries; };
    }
    // Reduces the shown lines to their bare messages: "a : b | c" becomes "c". Test messages must
    // therefore not contain these separators.
    QStringList vue() const
    {
        QStringList r;
        for (const QString& l : console.vue()) {
            const QString t = ConsoleDebug::texteVisible(l).section(" : ", -1);
            r << (t.contains(" | ") ? t.section(" | ", -1) : t);
        }
        return r;
    }
};

TEST_F(Console, OtherMessagesShowServerLinesOnly)
{
    journal.ajoute(3, "ligne d'automate");
    journal.ajoute(-1, "ligne serveur");
    EXPECT_EQ(vue(), QStringList{"ligne serveur"});
    // The controller's line was filed all the same.
    ASSERT_EQ(journal.liste(3).size(), 1U);
    EXPECT_EQ(journal.toutes().size(), 2U);
}

TEST_F(Console, ALineWithin3SecondsIsHeldBackUntilTheRefresh)
{
    journal.ajoute(-1, "premier");
    EXPECT_EQ(console.etat(), "A=10:00:00");
    tick += 500;
    journal.ajoute(-1, "second");
    EXPECT_EQ(vue(), QStringList{"premier"});
    EXPECT_EQ(console.retenues(), 1);
    EXPECT_EQ(minuteries, 1);
    // Still only 1500 after the first line, so it is the call to minuterie() that releases the
    // held line, not the time passed.
    tick += 1000;
    console.minuterie();
    EXPECT_EQ(vue(), (QStringList{"premier", "second"}));
    EXPECT_EQ(console.retenues(), 0);
    EXPECT_EQ(console.etat(), "C=10:00:00");

    // Direct display shows every line at once.
    console.AffichageDirect = true;
    journal.ajoute(-1, "troisième");
    journal.ajoute(-1, "quatrième");
    EXPECT_EQ(vue().last(), "quatrième");
    EXPECT_EQ(console.retenues(), 0);
}

TEST_F(Console, AHeldBackLineAppearsWithTheNextShownOne)
{
    journal.ajoute(-1, "a");
    tick += 100;
    journal.ajoute(-1, "b");
    tick += 5000;
    journal.ajoute(-1, "c");
    // The held line keeps its place before the one that brought it out.
    EXPECT_EQ(vue(), (QStringList{"a", "b", "c"}));
}

TEST_F(Console, SelectedControllerFilterAndItsFallBack)
{
    console.AffichageDirect = true;
    journal.ajoute(4, "quatre");
    journal.ajoute(5, "cinq");
    console.setFiltre(ConsoleDebug::TerminalSelectionne);
    // No controller is selected yet, so the filter beeps and falls back to all messages.
    EXPECT_EQ(bips, 1);
    EXPECT_EQ(console.filtre(), ConsoleDebug::TousLesMessages);
    console.setFiltre(ConsoleDebug::TerminalSelectionne);
    console.selectionne(5);
    // Selecting a controller does not bring back the filter refused earlier; it has to be set
    // again.
    EXPECT_EQ(console.filtre(), ConsoleDebug::TousLesMessages);
    console.setFiltre(ConsoleDebug::TerminalSelectionne);
    EXPECT_EQ(vue(), QStringList{"cinq"});
    journal.ajoute(5, "encore");
    journal.ajoute(4, "autre");
    EXPECT_EQ(vue(), (QStringList{"cinq", "encore"}));
}

TEST_F(Console, TheViewKeepsAHundredAndOneLinesAlsoWhenRebuilt)
{
    console.AffichageDirect = true;
    console.setFiltre(ConsoleDebug::TousLesMessages);
    for (int i = 0; i < 300; ++i) {
        // i % 3 - 1 cycles through -1, 0 and 1, so the rebuild has to merge several lists in their
        // original order.
        journal.ajoute(i % 3 - 1, QString::number(i));
    }
    EXPECT_EQ(console.vue().size(), 101U);
    EXPECT_EQ(vue().last(), "299");
    // A filter change rebuilds the view from the journal's lists.
    console.setFiltre(ConsoleDebug::TousLesMessages);
    EXPECT_EQ(console.vue().size(), 101U);
    EXPECT_EQ(vue().first(), "199");
}

TEST(ConsoleCouleurs, CodesAndPalette)
{
    struct Cas {
        int cible;
        bool erreur;
        int code;
    };
    // Of the targets tried, those up to 7 give the target plus 1, 8 and 11 give it plus 2, and 13
    // gives 2. An error gives 255 with or without a controller.
    for (const Cas& c : {Cas{13, false, 2}, Cas{7, false, 8}, Cas{8, false, 10}, Cas{11, false, 13}, Cas{0, false, 1},
                         Cas{-1, false, 0}, Cas{5, true, 255}, Cas{-1, true, 255}}) {
        EXPECT_EQ(Journal::codeCouleur(c.cible, c.erreur), c.code) << c.cible;
    }
    EXPECT_EQ(ConsoleDebug::couleur(255), 0xFF0000U);
    EXPECT_EQ(ConsoleDebug::couleur(180), 0xFF0000U);
    EXPECT_EQ(ConsoleDebug::couleur(2), 0x008000U);
    EXPECT_EQ(ConsoleDebug::couleur(13), 0x00BFBFU);
    EXPECT_EQ(ConsoleDebug::codeLigne(QStringLiteral("%") + QChar(255) + "x"), 255);
    // Without the "%" prefix a line has no colour code, which reads as -1.
    EXPECT_EQ(ConsoleDebug::codeLigne("1 : x"), -1);
}

}  // namespace
