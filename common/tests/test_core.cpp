/*
 * Checks the core helpers and the window placement rule against literal inputs and expected
 * results, several of them as tables of cases run in one loop. Files are created in temporary
 * folders that disappear with the test, while TEMP and the signal mask, which would outlive a
 * test, are saved first and put back. On Unix some tests also start real programs. Those run
 * detached, so they leave their findings in a file, which the test polls for before judging it.
 */
#include "core/cmdline.h"
#include "core/dates.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/regfile.h"
#include "core/terminaison.h"
#include "core/version.h"
#include "core/win1252.h"
#include "ui/positions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

using namespace velt;

TEST(Messages, TagIsStrippedAtTheFirstClosingBracket)
{
    struct Cas {
        const char* entree;
        const char* attendu;
    };
    // A tag counts only when the bracket is the very first character, so " [x]y" stays whole. The
    // cut is made after the first closing bracket: "[a]b]c" loses "[a]" and keeps the second
    // bracket as text. Without a closing bracket nothing is removed.
    for (const Cas& c :
         {Cas{"[bdd03]Tentative de connexion...", "Tentative de connexion..."}, Cas{"[a]b]c", "b]c"},
          Cas{"sans tag", "sans tag"}, Cas{"[pas de fin", "[pas de fin"}, Cas{" [x]y", " [x]y"}, Cas{"[]", ""}}) {
        EXPECT_EQ(msg(c.entree), QString::fromUtf8(c.attendu)) << c.entree;
    }
}

TEST(LigneDeCommande, ParamPresentIgnoresCase)
{
    const QStringList args = {QStringLiteral("prog"), QStringLiteral("/MULTI"), QStringLiteral("/debugx")};
    EXPECT_TRUE(ParamPresent(args, QStringLiteral("/multi")));
    // The whole argument must match apart from case, so "/debugx" does not switch on "/debug".
    // ValeurParam differs here: it accepts a prefix.
    EXPECT_FALSE(ParamPresent(args, QStringLiteral("/debug")));
}

TEST(LigneDeCommande, ValeurParamTable)
{
    struct Cas {
        QString argument;
        QString attendu;
    };
    // The name is matched as a prefix without regard to case, then the separators and one
    // surrounding pair of quotes are dropped. "/alias = 'base' " thus gives "base", and "/aliasX"
    // gives "X" because no separator is required. Qt compares a null QString equal to an empty
    // one, so the QString() cases do not tell the two apart.
    const std::vector<Cas> cas = {
        {QStringLiteral("/ALIAS:=\"/data/base usine.fdb\""), QStringLiteral("/data/base usine.fdb")},
        {QStringLiteral("/alias:base"), QStringLiteral("base")},
        {QStringLiteral("/alias = 'base' "), QStringLiteral("base")},
        {QStringLiteral("/alias:\""), QStringLiteral("\"")},  // a lone quote is kept
        {QStringLiteral("/alias"), QString()},
        {QStringLiteral("/aliasX"), QStringLiteral("X")},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(ValeurParam({QStringLiteral("prog"), c.argument}, QStringLiteral("/alias")), c.attendu)
            << c.argument.toStdString();
    }
    EXPECT_EQ(ValeurParam({QStringLiteral("prog")}, QStringLiteral("/alias")), QString());
}

TEST(Version, TextTable)
{
    // Leading zero parts are dropped, and the prefix appears when the first two are both zero: {0,
    // 0, 5, 12} keeps three parts, 00.05.12. The later parts are padded to at least two digits,
    // never cut, so 100 stays 100.
    EXPECT_EQ(ChaineVersion({0, 0, 5, 12}), QStringLiteral("Béta : 00.05.12"));
    EXPECT_EQ(ChaineVersion({1, 2, 3, 4}), QStringLiteral("1.02.03.04"));
    EXPECT_EQ(ChaineVersion({0, 1, 0, 0}), QStringLiteral("01.00.00"));
    EXPECT_EQ(ChaineVersion({12, 10, 100, 7}), QStringLiteral("12.10.100.07"));
}

TEST(Dates, WeekNumberTable)
{
    struct Cas {
        QDate date;
        int semaine;
    };
    // These are not plain ISO week numbers. QDate::weekNumber() gives 53 for both 1 January 2010
    // and 31 December 2020, where this table holds 52 and 1, so the Qt call cannot simply replace
    // the function.
    for (const Cas& c : {Cas{QDate(2010, 1, 1), 52},  // Friday: belongs to the last week of 2009
                         Cas{QDate(2010, 1, 4), 1}, Cas{QDate(2024, 1, 1), 1}, Cas{QDate(2024, 12, 30), 1},
                         Cas{QDate(2020, 12, 31), 1}, Cas{QDate(2026, 12, 13), 50}}) {
        EXPECT_EQ(NumeroSemaine(c.date), c.semaine) << c.date.toString().toStdString();
    }
}

TEST(Dates, DoubleRoundTrip)
{
    // Dates are doubles counting days from 30 December 1899, with the time as a fraction of a day:
    // 6:00 is 6/24 = 0.25, added to day 36526.
    EXPECT_DOUBLE_EQ(versDate(QDate(1899, 12, 30)), 0.0);
    EXPECT_DOUBLE_EQ(versDate(QDate(1900, 1, 1)), 2.0);
    EXPECT_DOUBLE_EQ(versDateTime(QDateTime(QDate(2000, 1, 1), QTime(6, 0))), 36526.25);
    const QDateTime instant(QDate(2026, 12, 13), QTime(23, 59, 59, 999));
    // The last millisecond of a day is the hard case: its fraction has no exact double, so a
    // conversion that truncated instead of rounding could come back one millisecond short.
    EXPECT_EQ(depuisDateTime(versDateTime(instant)), instant);
    // The value is rounded down, not towards zero: -1.5 becomes day -2, which is 28 December.
    // Truncation would give the 29th.
    EXPECT_EQ(depuisDate(-1.5), QDate(1899, 12, 28));  // before the origin counts backwards
}

TEST(Win1252, RoundTripOfTheWholeCodePage)
{
    QByteArray tous;
    // Zero is left out, so the character for byte b sits at index b - 1 in the checks below. The
    // bytes that Windows-1252 leaves undefined, such as 0x81, are included and must survive the
    // round trip as well.
    for (int i = 1; i < 256; ++i) {
        tous.append(static_cast<char>(i));
    }
    const QString texte = depuisWin1252(tous);
    EXPECT_EQ(texte.at(0x80 - 1), QChar(0x20AC));  // euro sign
    EXPECT_EQ(texte.at(0x9C - 1), QChar(0x0153));  // oe ligature
    EXPECT_EQ(versWin1252(texte), tous);
    // A character outside the code page becomes a question mark instead of being dropped, so the
    // text keeps its length.
    EXPECT_EQ(versWin1252(QStringLiteral("é€\u4E2D")), QByteArray("\xE9\x80?"));
}

TEST(FichierReg, ParsingRules)
{
    const QByteArray contenu =
        "Windows Registry Editor Version 5.00\r\n"
        "ignored=before any section\r\n"
        "[HKEY_CURRENT_USER\\Software\\ZAFO\\VELTDemo\\Init]\r\n"
        "\"GridCouleur1\"=dword:0000G7D2\r\n"
        "\"Alias\"=\"C:\\\\base.fdb\"\r\n"
        "Binaire=hex:01,02\r\n"
        "; a comment\r\n"
        "Nu=texte=avec egal\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\X]\r\n"
        "a=dword:ffffffff\r\n"
        "[Software\\Autre]\r\n"
        "b=1\r\n";
    const auto v = LitFichierReg(contenu);
    // Five entries remain out of the lines above: the line before any section, the hex: value and
    // the comment produce nothing, without stopping the parse.
    ASSERT_EQ(v.size(), 5U);
    EXPECT_EQ(v[0].racine, RacineRegistre::CurrentUser);
    EXPECT_EQ(v[0].cle, QStringLiteral("Software\\ZAFO\\VELTDemo\\Init"));
    EXPECT_EQ(v[0].nom, QStringLiteral("GridCouleur1"));
    // The G is no hexadecimal digit and adds nothing to the number, so 0000G7D2 reads as 0x7D2,
    // that is 2002, and the entry is kept.
    EXPECT_EQ(v[0].valeur, QVariant(0x000007D2));
    EXPECT_EQ(v[1].valeur, QVariant(QStringLiteral("C:\\\\base.fdb")));  // only the quotes go
    EXPECT_EQ(v[2].nom, QStringLiteral("Nu"));
    // The line is split at its first equals sign, so later ones belong to the value. Neither name
    // nor value needs quotes.
    EXPECT_EQ(v[2].valeur, QVariant(QStringLiteral("texte=avec egal")));
    EXPECT_EQ(v[3].racine, RacineRegistre::LocalMachine);
    // A dword is read as a signed 32-bit integer, hence ffffffff is -1.
    EXPECT_EQ(v[3].valeur, QVariant(-1));
    EXPECT_EQ(v[4].racine, RacineRegistre::CurrentUser);  // no root: current user, whole header kept
    EXPECT_EQ(v[4].cle, QStringLiteral("Software\\Autre"));
}

TEST(FichierReg, Utf16ExportWithByteOrderMark)
{
    const QString texte = QStringLiteral(
        "Windows Registry Editor Version "
        "5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\ZAFO\\VELTDemo]\r\n\"Nom\"=\"Détail\"\r\n");
    // FF FE announces little-endian UTF-16. The text is then appended as it lies in memory, two
    // bytes per code unit, which matches that mark on a little-endian machine.
    QByteArray contenu("\xFF\xFE", 2);
    contenu.append(reinterpret_cast<const char*>(texte.utf16()), texte.size() * 2);
    const auto v = LitFichierReg(contenu);
    ASSERT_EQ(v.size(), 1U);
    EXPECT_EQ(v[0].valeur, QVariant(QStringLiteral("Détail")));
}

TEST(Chemins, BackupLockPlaces)
{
    QTemporaryDir exe;
    QTemporaryDir courant;
    // With no lock file in either place the path is empty, which is how a caller learns that no
    // backup is running.
    EXPECT_TRUE(CheminVerrouSauvegarde(exe.path(), courant.path()).isEmpty());
    QDir(courant.path()).mkpath(QStringLiteral("Serveur"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement. Only its existence matters.
    QFile(courant.filePath(QStringLiteral("Serveur/.backup"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(CheminVerrouSauvegarde(exe.path(), courant.path()), courant.filePath(QStringLiteral("Serveur/.backup")));
    QFile(exe.filePath(QStringLiteral(".backup"))).open(QIODevice::WriteOnly);
    // Both locks exist by now, and the one beside the executable wins over the one under the
    // current folder.
    EXPECT_EQ(CheminVerrouSauvegarde(exe.path(), courant.path()), exe.filePath(QStringLiteral(".backup")));
}

TEST(Chemins, TemporaryFolderEndsWithSeparatorAndExpandsReferences)
{
    // TEMP belongs to the whole process, so it is saved here and restored at the end. An empty
    // result means unset or empty, and the variable is then left unset.
    const QByteArray ancien = qgetenv("TEMP");
    qputenv("VELT_TEST_BASE", "/var/tmp");
    qputenv("TEMP", "%VELT_TEST_BASE%/velt");
    // The %NAME% reference is replaced by that variable's value and the missing separator is
    // added. The next case already ends with one and must not get a second.
    EXPECT_EQ(DossierTemporaire(), QStringLiteral("/var/tmp/velt/"));
    qputenv("TEMP", "/var/tmp/");
    EXPECT_EQ(DossierTemporaire(), QStringLiteral("/var/tmp/"));
    qunsetenv("TEMP");
    EXPECT_TRUE(DossierTemporaire().endsWith(u'/'));
    if (!ancien.isEmpty()) {
        qputenv("TEMP", ancien);
    }
}

TEST(PositionFenetre, ClampedCentredAndSized)
{
    const QSize ecran(1920, 1080);
    const QSize actuelle(800, 600);
    const QSize minimum(300, 200);
    QRect r;
    // Nothing stored: centred, false.
    EXPECT_FALSE(CalculePosition({}, true, ecran, actuelle, minimum, r));
    // Centred means half the free space on each side: (1920 - 800) / 2 = 560 and (1080 - 600) / 2
    // = 240.
    EXPECT_EQ(r, QRect(560, 240, 800, 600));
    // Off-screen values are clamped.
    EXPECT_TRUE(CalculePosition({true, 5000, -20, 1000, 700}, true, ecran, actuelle, minimum, r));
    // The position is limited to the screen size itself, without subtracting the window: 5000
    // comes down to 1920, and -20 goes up to 0.
    EXPECT_EQ(r, QRect(1920, 0, 1000, 700));
    // A size of 10 or less is ignored; a size under the minimum is raised to it.
    EXPECT_TRUE(CalculePosition({true, 10, 10, 10, 500}, true, ecran, actuelle, minimum, r));
    // One dimension of 10 is enough to discard the stored pair, so the height of 500 is not used
    // either.
    EXPECT_EQ(r.size(), actuelle);
    EXPECT_TRUE(CalculePosition({true, 10, 10, 100, 100}, true, ecran, actuelle, minimum, r));
    EXPECT_EQ(r.size(), minimum);
    // Without the size flag the stored size is not used.
    EXPECT_TRUE(CalculePosition({true, 10, 10, 1000, 700}, false, ecran, actuelle, minimum, r));
    EXPECT_EQ(r, QRect(10, 10, 800, 600));
    // Taller than the screen: its title bar at the top.
    EXPECT_FALSE(CalculePosition({}, true, QSize(1600, 1000), QSize(900, 1200), minimum, r));
    // Centring vertically would give (1000 - 1200) / 2 = -100, which is raised to 0. Horizontally
    // (1600 - 900) / 2 = 350 stands.
    EXPECT_EQ(r, QRect(350, 0, 900, 1200));
}

#ifdef Q_OS_UNIX
namespace {
// The whole text a started program writes once it is done (it writes under a
// temporary name and renames, or the text ends with a known last line).
QByteArray attendFichier(const QString& chemin, const QByteArray& fin)
{
    QFile f(chemin);
    // Up to 200 tries 25 ms apart, about five seconds. A file without the expected text may still
    // be half written and is read again from the start. After the last try the result is empty, so
    // callers must check for that.
    for (int i = 0; i < 200; ++i) {
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray texte = f.readAll();
            f.close();
            if (texte.contains(fin)) {
                return texte;
            }
        }
        QThread::msleep(25);
    }
    return {};
}

// Reads one hexadecimal mask from the text of /proc/self/status. A missing field gives all bits
// set, so a test expecting clear bits fails instead of passing on an empty text.
quint64 champStatut(const QByteArray& statut, const QByteArray& nom)
{
    for (const QByteArray& l : statut.split('\n')) {
        if (l.startsWith(nom + ':')) {
            return l.mid(nom.size() + 1).trimmed().toULongLong(nullptr, 16);
        }
    }
    return ~0ULL;
}
}  // namespace

// Our programs block the stop signals; a program they start must neither inherit
// that (SIGTERM would no longer end it) nor the files the database engine keeps
// open without close-on-exec.
TEST(LancementDetache, StartedProgramGetsTheStopSignalsBackAndNoneOfOurFiles)
{
    QTemporaryDir dossier;
    const QByteArray marqueur = QFile::encodeName(dossier.filePath(QStringLiteral("fichier-du-moteur")));
    // Opened without O_CLOEXEC on purpose: the descriptor would pass through exec to the started
    // program unless the launcher closes it.
    const int fichier = ::open(marqueur.constData(), O_RDWR | O_CREAT, 0600);  // NOLINT: as the engine does
    ASSERT_GE(fichier, 0);
    sigset_t avant;
    // With a null new set the call changes nothing and only reads the current mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &avant);
    BloqueSignauxArret();
    // cp reads its own status: a shell could clear the mask by itself and hide it.
    const bool masqueLance = LanceDetache(
        QStringLiteral("cp"), {QStringLiteral("/proc/self/status"), QStringLiteral("masque")}, dossier.path());
    // $$ is the shell's own process number, so ls lists what the shell inherited. The final mv
    // makes the complete list appear under its name in one step.
    const bool fichiersLance = LanceDetache(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("ls -l /proc/$$/fd > f.tmp; echo fin >> f.tmp; mv f.tmp fds")},
        dossier.path());
    // Restored before the first ASSERT, because a failing ASSERT leaves the function at once and
    // later tests would run with the stop signals blocked.
    pthread_sigmask(SIG_SETMASK, &avant, nullptr);
    ::close(fichier);
    ASSERT_TRUE(masqueLance);
    ASSERT_TRUE(fichiersLance);

    const QByteArray statut = attendFichier(dossier.filePath(QStringLiteral("masque")), "nonvoluntary_ctxt_switches");
    // Signal n is bit n - 1 in these masks: SIGTERM (15) and SIGINT (2) give 0x4000 | 0x2 =
    // 0x4002.
    const quint64 arret = (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1));
    EXPECT_EQ(champStatut(statut, "SigBlk") & arret, 0U) << statut.constData();
    EXPECT_EQ(champStatut(statut, "SigIgn") & arret, 0U);

    const QByteArray fds = attendFichier(dossier.filePath(QStringLiteral("fds")), "fin");
    // An empty list would satisfy the next check without proving anything, so its arrival is
    // required first.
    ASSERT_FALSE(fds.isEmpty());
    EXPECT_FALSE(fds.contains("fichier-du-moteur")) << fds.constData();
}

TEST(LancementDetache, FailuresAreReportedAndPathsResolved)
{
    QTemporaryDir dossier;
    // A missing file, a name not found on the path and a missing working folder must each be
    // reported to the caller as false, although the program would run detached.
    EXPECT_FALSE(LanceDetache(dossier.filePath(QStringLiteral("absent")), {}));
    EXPECT_FALSE(LanceDetache(QStringLiteral("programme-qui-n-existe-pas"), {}));
    EXPECT_FALSE(LanceDetache(QStringLiteral("/bin/true"), {}, dossier.filePath(QStringLiteral("pas-de-dossier"))));
    EXPECT_TRUE(LanceDetache(QStringLiteral("/bin/true"), {}, dossier.path()));
    EXPECT_TRUE(LanceDetache(QStringLiteral("true"), {}));

    // A relative path with a folder is the folder's program, as the site scripts are.
    QDir(dossier.path()).mkpath(QStringLiteral("sous"));
    QFile script(dossier.filePath(QStringLiteral("sous/script")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho lance > ../trace.tmp && mv ../trace.tmp ../trace\n");
    // Closed before the launch: this flushes the text, and Linux refuses to execute a file that is
    // still open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // "./script" is resolved against the working folder given, not the test's own. The script also
    // runs there, so its "../trace" lands in the temporary folder's root.
    EXPECT_TRUE(LanceDetache(QStringLiteral("./script"), {}, dossier.filePath(QStringLiteral("sous"))));
    EXPECT_EQ(attendFichier(dossier.filePath(QStringLiteral("trace")), "lance"), "lance\n");
}
#endif

namespace {

TEST(ProgrammeVoisin, ACompanionProgramIsFoundBesideUnderThisSystemsName)
{
    QTemporaryDir dossier;
    QFile programme(dossier.filePath("tremolan"));
    ASSERT_TRUE(programme.open(QIODevice::WriteOnly));
    programme.write("#!/bin/sh\n");
    programme.close();
    // The execute permission is what makes the file count as a program; the last case below leaves
    // it out.
    programme.setPermissions(programme.permissions() | QFileDevice::ExeOwner);
    const QString chemin = QFileInfo(programme.fileName()).absoluteFilePath();
    struct Cas {
        const char* nom;
        QString attendu;
    };
    // Surrounding blanks and the .exe ending are ignored in the search. When nothing suitable lies
    // beside, the name comes back unchanged, ending included, and a name with a path is not
    // searched for at all.
    const Cas cas[] = {
        {"tremolan.exe", chemin},  // the Windows name a site's settings carry
        {"tremolan", chemin},
        {"  tremolan  ", chemin},
        {"autre.exe", "autre.exe"},  // not beside: left to the system's path
        {"/opt/x/tremolan", "/opt/x/tremolan"},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(ProgrammeVoisin(QString::fromLatin1(c.nom), dossier.path()), c.attendu) << c.nom;
    }
    // A file that cannot be run is no program.
    QFile texte(dossier.filePath("notes.exe"));
    ASSERT_TRUE(texte.open(QIODevice::WriteOnly));
    texte.close();
    EXPECT_EQ(ProgrammeVoisin("notes.exe", dossier.path()), "notes.exe");
}

}  // namespace
