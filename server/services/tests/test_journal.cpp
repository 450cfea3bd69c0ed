/*
 * Checks the server's journal from the call to the disk: lines go in through Journal, which
 * numbers and stamps them and holds back floods, and are read back from the files FichiersJournal
 * keeps or from the sortie callback. Tests that touch files work in a temporary directory of their
 * own, and those that depend on the date replace the clock with a local variable. The later tests
 * drive FichiersJournal directly with small size caps, to see when a file is set aside as ".1" and
 * when kept lines reach the disk. The cleaning of outside text is checked apart, as a plain
 * function.
 */
#include "journal.h"

#include <QFile>
#include <QTemporaryDir>

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velt::services;

namespace {

QString contenu(const QString& chemin)
{
    QFile f(chemin);
    // A file that cannot be opened reads as empty text, so a missing file shows up as a failed
    // contains() check.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(Journal, LinesTheirFilesAndTheDayChange)
{
    QTemporaryDir dossier;
    FichiersJournal fichiers(dossier.filePath("Debug"));
    QDateTime maintenant(QDate(2026, 12, 13), QTime(23, 59, 58));
    // The clock is captured by reference: changing the local variable is all it takes to move the
    // journal's time.
    fichiers.maintenant = [&] { return maintenant; };
    fichiers.DemarrageServeur = maintenant;
    // The file of the same day a month earlier goes.
    QFile ancien(fichiers.nomFichierJour(QDate(2026, 11, 13)));
    ASSERT_TRUE(ancien.open(QIODevice::WriteOnly));
    ancien.close();
    fichiers.demarreJour();
    fichiers.demarreErreur();
    EXPECT_FALSE(QFile::exists(fichiers.nomFichierJour(QDate(2026, 11, 13))));

    Journal journal(fichiers);
    QStringList sorties;
    journal.sortie = [&](int, const QString& ligne, bool) { sorties.append(ligne); };
    journal.ajoute(-1, "Initialisation");
    // Targets count from 0 but are written from 1, so 12 appears as "Term = 13". With -1 there is
    // no Term part, and the day file gets the full date instead.
    journal.ajoute(12, "scénario TopCycle", false);
    journal.ajoute(0, "TIME OUT (nb time out=1)", true);
    const QString jour = contenu(fichiers.nomFichierJour(QDate(2026, 12, 13)));
    EXPECT_TRUE(jour.contains("Démarrage : 13/12/2026 23:59:58"));
    EXPECT_TRUE(jour.contains("Fichier \"Debug=2026-11-13.zzz\" supprimé."));
    EXPECT_TRUE(jour.contains("1 : 13/12/2026 23:59:58 : Initialisation"));
    EXPECT_TRUE(jour.contains("2 : 23:59:58 : Term = 13 | scénario TopCycle"));
    EXPECT_TRUE(
        contenu(fichiers.fichierErreur()).contains("13/12/2026 23:59:58 : Term = 1 | TIME OUT (nb time out=1)"));
    EXPECT_EQ(sorties.size(), 3);

    maintenant = maintenant.addSecs(5);
    // Five seconds after 23:59:58 it is 00:00:03 the next day. Nothing restarts the files here:
    // this write itself has to end the old day with a pointer to the new file and open that one
    // with its own start line.
    journal.ajoute(-1, "après minuit");
    EXPECT_TRUE(contenu(fichiers.nomFichierJour(QDate(2026, 12, 13)))
                    .contains("A suivre dans le fichier Debug=2026-12-14.zzz"));
    const QString demain = contenu(fichiers.nomFichierJour(QDate(2026, 12, 14)));
    EXPECT_TRUE(demain.contains("Démarrage : 14/12/2026 00:00:03"));
    // The line number runs on over the day change, the previous day having used 1 to 3.
    EXPECT_TRUE(demain.contains("4 : 14/12/2026 00:00:03 : après minuit"));
    fichiers.arrete();
    EXPECT_TRUE(contenu(fichiers.nomFichierJour(QDate(2026, 12, 14))).contains("Arrêt : 14/12/2026 00:00:03"));
}

// One peer's flood: its first lines of the minute are written, the rest
// counted and said once the minute is over; another peer is not held back.
TEST(Journal, APeersFloodIsCountedNotWritten)
{
    QTemporaryDir dossier;
    FichiersJournal fichiers(dossier.filePath("Debug"));
    QDateTime maintenant(QDate(2026, 12, 14), QTime(10, 0, 0));
    fichiers.maintenant = [&] { return maintenant; };
    fichiers.demarreJour();
    Journal journal(fichiers);
    QStringList lignes;
    journal.sortie = [&](int, const QString& ligne, bool) { lignes.append(ligne); };
    for (int i = 0; i < 5000; ++i) {
        journal.ajoutePair(-1, "10.0.0.66", QStringLiteral("Connexion http : 10.0.0.66 (%1)").arg(i));
    }
    journal.ajoutePair(-1, "10.0.0.7", "Connexion http : 10.0.0.7");
    // The flooding peer stops at the limit; the extra line belongs to the second peer, whose count
    // is separate.
    EXPECT_EQ(lignes.size(), Journal::kLignesParPairMinute + 1);
    EXPECT_TRUE(lignes.last().endsWith("Connexion http : 10.0.0.7"));
    // Within the minute nothing more; after it, the count in one line.
    maintenant = maintenant.addSecs(30);
    journal.resumePairs();
    EXPECT_EQ(lignes.size(), Journal::kLignesParPairMinute + 1);
    // 30 + 31 s puts the clock 61 s after the flood, just past the minute, so the count falls due.
    maintenant = maintenant.addSecs(31);
    journal.resumePairs();
    ASSERT_EQ(lignes.size(), Journal::kLignesParPairMinute + 2);
    EXPECT_TRUE(lignes.last().endsWith(QStringLiteral("10.0.0.66 : %1 ligne(s) de plus non écrite(s) en une minute")
                                           .arg(5000 - Journal::kLignesParPairMinute)))
        << lignes.last().toStdString();
    // A new minute: the peer is heard again.
    journal.ajoutePair(-1, "10.0.0.66", "Déconnexion http : 10.0.0.66");
    EXPECT_TRUE(lignes.last().endsWith("Déconnexion http : 10.0.0.66"));
    // The callback does not show what reached the disk. 5000 messages of about 30 characters would
    // take some 150000 bytes, so this bound fails if the flood is written.
    EXPECT_LT(QFileInfo(fichiers.nomFichierJour(QDate(2026, 12, 14))).size(), 20000);
}

TEST(Journal, ColourCodesAndBoundedLists)
{
    struct Cas {
        int cible;
        bool erreur;
        int code;
    };
    // The code is not a plain offset: 7 gives 8, but 8 gives 10 and 11 gives 13, while 13 gives 2.
    // The error flag gives 255, and -1 gives 0.
    const Cas cas[] = {{13, false, 2}, {7, false, 8}, {8, false, 10}, {11, false, 13}, {3, true, 255}, {-1, false, 0}};
    for (const Cas& c : cas) {
        EXPECT_EQ(Journal::codeCouleur(c.cible, c.erreur), c.code) << c.cible;
    }
    QTemporaryDir dossier;
    FichiersJournal fichiers(dossier.path());
    Journal journal(fichiers);
    for (int i = 0; i < 102; ++i) {
        journal.ajoute(4, QStringLiteral("ligne %1").arg(i));
    }
    // Of the lines numbered 0 to 101 the newest 101 stay, so "ligne 0" has gone and "ligne 1" is
    // in front.
    ASSERT_EQ(journal.liste(4).size(), 101U);
    EXPECT_TRUE(journal.liste(4).front().endsWith("ligne 1"));
    EXPECT_TRUE(journal.liste(4).front().startsWith(QStringLiteral("%") + QChar(5)));
}

TEST(JournalExterieur, ForgedLinesAndPasswordsNeverReachTheFiles)
{
    struct Cas {
        QString entree;
        QString sortie;
    };
    // Control characters turn into a visible \x and two lower-case hex digits, so a CR LF cannot
    // begin a line of its own in the file. What follows GET_MDP is replaced by an ellipsis, after
    // a colon or a space and in either case, while the bare command stays as it is.
    const Cas cas[] = {
        {"INIT_ETATS", "INIT_ETATS"},
        {"X\r\n01/01 : faux", "X\\x0d\\x0a01/01 : faux"},
        {QStringLiteral("A") + QChar(0) + "B" + QChar(0x7F), "A\\x00B\\x7f"},
        {"GET_MDP:12345", QStringLiteral("GET_MDP…")},
        {"get_mdp 12345", QStringLiteral("get_mdp…")},
        {"GET_MDP", "GET_MDP"},
        // A 100 KB User-Agent: its first characters, and how long it was.
        {QString(100000, u'A'), QString(300, u'A') + QStringLiteral("… (100000 caractères)")},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(TexteExterieur(c.entree), c.sortie) << qPrintable(c.entree);
    }
}

TEST(JournalFichiers, TheErrorFileIsSetAsideBySizeAndKeptPrivate)
{
    QTemporaryDir dossier;
    FichiersJournal fichiers(dossier.filePath("Debug"));
    fichiers.TailleMaxErreur = 1000;
    for (int i = 0; i < 100; ++i) {
        fichiers.ecritErreur(QStringLiteral("erreur %1").arg(i));
    }
    // QFileInfo caches what it reads, so both are built after the last write.
    const QFileInfo erreur(fichiers.fichierErreur());
    const QFileInfo ancien(fichiers.fichierErreur() + ".1");
    // A missing file has size 0 and would pass the size check below, hence the ASSERT. The 100
    // bytes above the cap leave room for the line that crosses it.
    ASSERT_TRUE(ancien.exists());
    EXPECT_LE(erreur.size(), 1100);
    EXPECT_LE(ancien.size(), 1100);
    EXPECT_FALSE(erreur.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther));
    EXPECT_FALSE(QFileInfo(dossier.filePath("Debug")).permissions() & QFileDevice::ReadOther);
}

TEST(JournalFichiers, TheDayFileIsSetAsideBySizeToo)
{
    QTemporaryDir dossier;
    FichiersJournal fichiers(dossier.filePath("Debug"));
    fichiers.TailleMaxJour = 2000;
    fichiers.demarreJour();
    for (int i = 0; i < 200; ++i) {
        fichiers.ecritJour(QStringLiteral("ligne %1").arg(i));
    }
    // No clock is injected here, so the name has to come from the object's own clock.
    const QString jour = fichiers.nomFichierJour(fichiers.maintenant().date());
    ASSERT_TRUE(QFileInfo::exists(jour + ".1"));
    EXPECT_LE(QFileInfo(jour).size(), 2100);
    EXPECT_LE(QFileInfo(jour + ".1").size(), 2100);
}

// Kept lines are written together when asked, every one and in order, past
// the size cap too, and by the stop; a file set aside meanwhile is started again.
TEST(JournalFichiers, ThePassLinesAreWrittenTogetherAndNoneIsLost)
{
    QTemporaryDir dossier;
    FichiersJournal fichiers(dossier.filePath("Debug"));
    int demandes = 0;
    // With this callback set, ecritJour keeps its lines in memory and asks once for a flush; they
    // reach the disk at vide() or arrete().
    fichiers.demandeVidage = [&] { ++demandes; };
    fichiers.TailleMaxJour = 4000;
    fichiers.demarreJour();
    const QString jour = fichiers.nomFichierJour(fichiers.maintenant().date());
    fichiers.vide();
    const qint64 avant = QFileInfo(jour).size();
    for (int i = 0; i < 10; ++i) {
        fichiers.ecritJour(QStringLiteral("pass 1, ligne %1").arg(i));
    }
    EXPECT_EQ(demandes, 2);  // the start's lines, then this pass's: once each
    EXPECT_EQ(QFileInfo(jour).size(), avant);
    fichiers.vide();
    QString texte = contenu(jour);
    for (int i = 1; i < 10; ++i) {
        EXPECT_LT(texte.indexOf(QStringLiteral("ligne %1\n").arg(i - 1)),
                  texte.indexOf(QStringLiteral("ligne %1\n").arg(i)));
    }
    // Set aside by someone else: the day's name again.
    ASSERT_TRUE(QFile::rename(jour, jour + ".vu"));
    // The next flush must open the day's file by name: a handle still held from before could go on
    // filling the renamed file.
    fichiers.ecritJour(QStringLiteral("après le déplacement"));
    fichiers.vide();
    EXPECT_TRUE(contenu(jour).contains("après le déplacement"));
    // Past the cap while kept: set aside, nothing lost.
    for (int i = 0; i < 300; ++i) {
        fichiers.ecritJour(QStringLiteral("pass 2, ligne %1").arg(i));
    }
    // The 300 texts alone take 5290 bytes with their newlines, over the cap of 4000, and no vide()
    // has run since: the stop has to flush them and set the file aside.
    fichiers.arrete();
    texte = contenu(jour + ".1") + contenu(jour);
    for (int i = 0; i < 300; ++i) {
        // The newline in the sought text keeps "ligne 1" from being found inside "ligne 10".
        EXPECT_TRUE(texte.contains(QStringLiteral("pass 2, ligne %1\n").arg(i))) << i;
    }
    EXPECT_TRUE(contenu(jour).contains("Arrêt : "));
}

}  // namespace
