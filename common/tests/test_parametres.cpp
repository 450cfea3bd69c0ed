/*
 * Checks how TParametres stores settings, by writing through it and reading back through the same
 * object or through a plain QSettings on the same profile. The fixture first points QSettings at a
 * temporary directory, and the tests then create their stores, so that order must hold. Except in
 * the last test, OuvreParametres comes before the first read or write, since it settles which
 * vendor's key is used. The rule behind many of the checks is that reading an absent value also
 * stores the default.
 */
#include "settings/parametres.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt;

namespace {

// Every test gets a fresh user profile.
class Parametres : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp before the paths are redirected, and the test body is
        // then not run, so no test writes into the user's real profile.
        ASSERT_TRUE(m_profil.isValid());
        // setPath is global to the process and affects only QSettings objects created later, so no
        // store may be built before it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profil.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profil.path());
    }
    QSettings brut(const char* vendeur = "ZAFO") const
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(vendeur),
                         QStringLiteral("VELTDemo"));
    }
    QTemporaryDir m_profil;
};

}  // namespace

TEST_F(Parametres, FreshProfileWritesTheDefaultBack)
{
    TParametres p;
    p.OuvreParametres(QStringLiteral("VELTDemo"), true);
    EXPECT_EQ(p.vendeur(), QStringLiteral("ZAFO"));
    EXPECT_EQ(p.cheminCle(), QStringLiteral("\\Software\\ZAFO\\VELTDemo"));
    // The key is absent, so the default comes back and is also stored, which the plain QSettings
    // sees below.
    EXPECT_EQ(p.LitEntier(QStringLiteral("Init"), QStringLiteral("GridCouleur1"), 0x00D7D7D7), 0x00D7D7D7);
    p.synchronise();
    EXPECT_EQ(brut().value(QStringLiteral("Init/GridCouleur1")).toInt(), 0x00D7D7D7);
    // A value of another kind is replaced by the default too.
    p.EcritChaine(QStringLiteral("Init"), QStringLiteral("N"), QStringLiteral("abc"));
    // "abc" is no integer, so 7 is returned and stored in its place; the next read passes 9 and
    // still gets 7.
    EXPECT_EQ(p.LitEntier(QStringLiteral("Init"), QStringLiteral("N"), 7), 7);
    EXPECT_EQ(p.LitEntier(QStringLiteral("Init"), QStringLiteral("N"), 9), 7);
    // System colours (high byte 0xFF) survive as 32-bit values.
    p.EcritEntier(QString(), QStringLiteral("Fond"), static_cast<qint32>(0xFF000005));
    // As a signed 32-bit value this is -16777211; the sign must survive the trip through text.
    EXPECT_EQ(p.LitEntier(QString(), QStringLiteral("Fond"), 0), static_cast<qint32>(0xFF000005));
}

TEST_F(Parametres, OldVendorIsUsedWhenOnlyItExists)
{
    {
        // The block ends the QSettings object, which writes its value out before OuvreParametres
        // looks for an existing vendor.
        QSettings ancien = brut("Mirat");
        ancien.setValue(QStringLiteral("Init/GridHorizontale"), 1);
    }
    TParametres p;
    p.OuvreParametres(QStringLiteral("VELTDemo"), true);
    EXPECT_EQ(p.vendeur(), QStringLiteral("Mirat"));
    EXPECT_TRUE(p.LitBooleen(QStringLiteral("Init"), QStringLiteral("GridHorizontale"), false));
    p.EcritChaine(QString(), QStringLiteral("Alias"), QStringLiteral("x"));
    p.synchronise();
    EXPECT_EQ(brut("Mirat").value(QStringLiteral("Alias")).toString(), QStringLiteral("x"));
    // Neither the reads nor the write may create the other vendor's file beside the one in use.
    EXPECT_FALSE(QFile::exists(brut().fileName()));
}

TEST_F(Parametres, StringsDatesAndSections)
{
    TParametres p;
    p.OuvreParametres(QStringLiteral("VELTDemo"), true);
    p.EcritChaine(QStringLiteral("Init"), QStringLiteral("Vide"), QString());
    // A stored empty string counts as a value, so the default is not used. The second read shows
    // that the first did not overwrite it.
    EXPECT_EQ(p.LitChaine(QStringLiteral("Init"), QStringLiteral("Vide"), QStringLiteral("defaut")), QString());
    EXPECT_EQ(p.LitChaine(QStringLiteral("Init"), QStringLiteral("Vide"), QStringLiteral("defaut")), QString());
    EXPECT_EQ(p.LitChaine(QStringLiteral("Init"), QStringLiteral("Absent"), QStringLiteral("d")), QStringLiteral("d"));
    // True only because the read just above stored its default.
    EXPECT_TRUE(p.existe(QStringLiteral("Init"), QStringLiteral("Absent")));

    p.EcritChaine(QString(), QStringLiteral("Jour"), QStringLiteral("pas une date"));
    // A stored text that is no date gives today, whereas an absent value gives the caller's
    // default.
    EXPECT_EQ(p.LitDate(QString(), QStringLiteral("Jour"), QDate(2001, 2, 3)), QDate::currentDate());
    EXPECT_EQ(p.LitDate(QString(), QStringLiteral("Autre"), QDate(2001, 2, 3)), QDate(2001, 2, 3));
    p.EcritHeure(QString(), QStringLiteral("Heure"), QTime(5, 6, 7));
    EXPECT_EQ(p.LitHeure(QString(), QStringLiteral("Heure"), QTime(1, 1)), QTime(5, 6, 7));

    p.EcritEntier(QStringLiteral("FormOFs"), QStringLiteral("FormOFsX"), 12);
    // The section loses its "Form" prefix, so FormOFs and OFs are the same one; the key name
    // FormOFsX keeps it.
    EXPECT_EQ(p.LitEntier(QStringLiteral("OFs"), QStringLiteral("FormOFsX"), 0), 12);
    p.synchronise();
    EXPECT_EQ(brut().value(QStringLiteral("OFs/FormOFsX")).toInt(), 12);
}

TEST_F(Parametres, ImportKeepsOrOverwrites)
{
    TParametres p;
    p.OuvreParametres(QStringLiteral("VELTDemo"), true);
    p.EcritEntier(QStringLiteral("Init"), QStringLiteral("GridCouleur1"), 1);
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("velt-server.reg"));
    {
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The dword digits are hexadecimal, so 0000000a reads back as 10. Values under the
        // VELTDemo key itself land in the root, read with an empty section.
        f.write(
            "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\ZAFO\\VELTDemo\\Init]\n"
            "\"GridCouleur1\"=dword:00000002\n\"Nouveau\"=\"oui\"\n"
            "[HKEY_CURRENT_USER\\Software\\ZAFO\\VELTDemo]\n\"Racine\"=dword:0000000a\n");
    }
    // With false, a value already present wins: GridCouleur1 stays 1 although the file says 2,
    // while the missing entries are added. With true, the file wins.
    EXPECT_TRUE(p.ImporteFichierReg(chemin, false));
    EXPECT_EQ(p.LitEntier(QStringLiteral("Init"), QStringLiteral("GridCouleur1"), 0), 1);
    EXPECT_EQ(p.LitChaine(QStringLiteral("Init"), QStringLiteral("Nouveau"), QString()), QStringLiteral("oui"));
    EXPECT_EQ(p.LitEntier(QString(), QStringLiteral("Racine"), 0), 10);
    EXPECT_TRUE(p.ImporteFichierReg(chemin, true));
    EXPECT_EQ(p.LitEntier(QStringLiteral("Init"), QStringLiteral("GridCouleur1"), 0), 2);
    EXPECT_FALSE(p.ImporteFichierReg(dossier.filePath(QStringLiteral("absent.reg")), true));
}

TEST_F(Parametres, WithoutAnOpenKeyReadsDefaultsAndWritesNothing)
{
    TParametres p;
    // With an open key this read would have stored 3, and existe would then be true at the end.
    EXPECT_EQ(p.LitEntier(QString(), QStringLiteral("A"), 3), 3);
    EXPECT_EQ(p.LitChaine(QString(), QStringLiteral("B"), QStringLiteral("b")), QStringLiteral("b"));
    p.EcritEntier(QString(), QStringLiteral("A"), 4);
    EXPECT_FALSE(p.existe(QString(), QStringLiteral("A")));
}
