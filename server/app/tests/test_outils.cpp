// Password forms, deadlines and the site's scripts.
#include "echeances.h"
#include "journal.h"
#include "motdepasse.h"
#include "scriptsite.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace velt::serveur;

namespace {

TEST(MotDePasse, LetterShiftedFormAndDigest)
{
    const QString cle = "MIRET";
    // The default stored value is the shifted form of "12345": digits become letters.
    EXPECT_EQ(MotDePasse::Brouille("12345", cle), "UZRFR");
    // Verifie gets no hint of the storage form: the same call takes the shifted text here and the
    // digest below, so it must tell them apart from the stored text itself.
    EXPECT_TRUE(MotDePasse::Verifie("UZRFR", "12345", cle));
    struct Cas {
        const char* clair;
        const char* offert;
        bool valide;
    };
    // Each pair is tried against both stored forms, which must agree. Case is ignored, while a
    // longer text with the right beginning, such as abcd for abc, and an empty one are refused.
    for (const Cas& c : {Cas{"abc", "ABC", true}, Cas{"abc", "abc", true}, Cas{"Ab7", "AB7", true},
                         Cas{"abc", "abd", false}, Cas{"abc", "abcd", false}, Cas{"abc", "", false}}) {
        EXPECT_EQ(MotDePasse::Verifie(MotDePasse::Brouille(c.clair, cle), c.offert, cle), c.valide)
            << c.clair << "/" << c.offert;
        const QString empreinte = MotDePasse::Empreinte(c.clair);
        EXPECT_TRUE(empreinte.startsWith("P1$"));
        EXPECT_FALSE(empreinte.contains(QString(c.clair).toUpper()));
        EXPECT_EQ(MotDePasse::Verifie(empreinte, c.offert, cle), c.valide) << c.clair << "/" << c.offert;
    }
    // Salted: the same password never gives the same stored text twice.
    EXPECT_NE(MotDePasse::Empreinte("abc"), MotDePasse::Empreinte("abc"));
    // An empty stored value does not let an empty password in, and a malformed digest is refused
    // like a wrong password.
    EXPECT_FALSE(MotDePasse::Verifie("", "", cle));
    EXPECT_FALSE(MotDePasse::Verifie("P1$zz", "abc", cle));
}

TEST(MotDePasse, WhatTheChangeWindowRefuses)
{
    EXPECT_EQ(MotDePasse::Refus("ab1", "ab1"), "");
    EXPECT_TRUE(MotDePasse::Refus("ab1", "ab2").startsWith("[pasc01]"));
    EXPECT_TRUE(MotDePasse::Refus(QString(21, 'a'), QString(21, 'a')).startsWith("[pasc02]"));
    EXPECT_TRUE(MotDePasse::Refus("ab-1", "ab-1").startsWith("[pasc03]"));
    EXPECT_TRUE(MotDePasse::Refus("abé", "abé").startsWith("[pasc03]"));
}

TEST(Echeances, BackupAndArchiving)
{
    const QDateTime midi(QDate(2026, 12, 13), QTime(12, 0));
    // At noon 05:01 has passed, so the backup falls on the next day; 18:30 is still ahead and
    // stays on the same day.
    EXPECT_EQ(ProchaineSauvegarde(midi, "05:01:00"), QDateTime(QDate(2026, 12, 14), QTime(5, 1)));
    EXPECT_EQ(ProchaineSauvegarde(midi, "18:30:00"), QDateTime(QDate(2026, 12, 13), QTime(18, 30)));
    // A time a few seconds after midnight gives 00:05, as does a text that is not a time.
    EXPECT_EQ(ProchaineSauvegarde(midi, "00:00:03"), QDateTime(QDate(2026, 12, 14), QTime(0, 5)));
    EXPECT_EQ(ProchaineSauvegarde(midi, "n'importe"), QDateTime(QDate(2026, 12, 14), QTime(0, 5)));

    // Never archived: tonight, or today when still to come.
    EXPECT_EQ(ProchainArchivage(midi, {}, "00:01:00"), QDateTime(QDate(2026, 12, 14), QTime(0, 1)));
    EXPECT_EQ(ProchainArchivage(midi, {}, "23:00:00"), QDateTime(QDate(2026, 12, 13), QTime(23, 0)));
    // Last archiving in the previous month: the first day of next month.
    EXPECT_EQ(ProchainArchivage(midi, QDate(2026, 11, 2), "00:01:00"), QDateTime(QDate(2027, 1, 1), QTime(0, 1)));
    // Archiving months behind: as soon as possible.
    EXPECT_EQ(ProchainArchivage(midi, QDate(2026, 9, 1), "00:01:00"), QDateTime(QDate(2026, 12, 14), QTime(0, 1)));
    // Seen from December, a last archiving in October still waits for 1 January, while one in
    // September is late enough to go at the next 00:01.
    EXPECT_EQ(ProchainArchivage(midi, QDate(2026, 10, 1), "00:01:00"), QDateTime(QDate(2027, 1, 1), QTime(0, 1)));
    // The month named is two before the deadline: January 2027 archives November 2026.
    EXPECT_EQ(TexteProchainArchivage(QDateTime(QDate(2027, 1, 1), QTime(0, 1))),
              "Prochain archivage de la base : 01/01/2027 00:01:00 (pour archiver le mois de novembre 2026)");
    EXPECT_EQ(NomMois(4), "d'avril");
    EXPECT_EQ(NomMois(8), "d'août");
}

TEST(ScriptsSite, OnlyTheSitesOwnFilesRun)
{
    QTemporaryDir dossier;
    const QString trace = dossier.filePath("trace.txt");
    {
        QFile s(dossier.filePath("alarme.sh"));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(trace).toUtf8());
        s.close();
        s.setPermissions(s.permissions() | QFile::ExeOwner);
    }
    QTemporaryDir ailleurs;
    {
        QFile s(ailleurs.filePath("autre.sh"));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write("#!/bin/sh\ntouch /tmp/ne-doit-pas-exister\n");
        // Executable too, so that the refusals below come from where the file lies and not from a
        // missing permission.
        s.setPermissions(s.permissions() | QFile::ExeOwner);
    }
    // A path from elsewhere is reduced to its file name in the server's folder.
    EXPECT_EQ(LanceScriptSite(dossier.path(), ailleurs.filePath("autre.sh"), {}).erreur, 2);
    EXPECT_EQ(LanceScriptSite(dossier.path(), "../autre.sh", {}).erreur, 2);
    EXPECT_EQ(LanceScriptSite(dossier.path(), "", {}).erreur, 2);
    // Arguments reach the script as they are, never through a shell.
    const ResultatScript r = LanceScriptSite(dossier.path(), "alarme.sh", {"CONNECTION_PERDUE", "1; rm -rf x"});
    ASSERT_TRUE(r.lance);
    // The script runs on its own: the file can exist before its line is written.
    for (int i = 0; i < 200 && QFileInfo(trace).size() == 0; ++i) {
        QThread::msleep(10);
    }
    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), "CONNECTION_PERDUE 1; rm -rf x");
}

TEST(ScriptsSite, TheAlarmScriptRunsAtMostOnceAMinute)
{
    QTemporaryDir dossier;
    velt::services::FichiersJournal fichiers(dossier.filePath("Debug"));
    velt::services::Journal journal(fichiers);
    QStringList lignes;
    // Keeps what follows the second separator, dropping the first two fields. A text with a
    // separator of its own stays whole, such as "résultat reconnection : 1".
    journal.sortie = [&](int, const QString& l, bool) { lignes << l.section(" : ", 2); };
    ReactionPerteConnexion reaction;
    int reconnexions = 0;
    QStringList appels;
    // The first attempt reports 1 and later ones 2, so the journal lines and the script's argument
    // show which attempt they come from.
    reaction.reconnecte = [&] { return ++reconnexions == 1 ? 1 : 2; };
    reaction.lanceScript = [&](const QString& nom, const QStringList& args) {
        appels << nom + " " + args.join(' ');
        return ResultatScript{true, 0};
    };
    reaction.script = "sauve.sh";
    EXPECT_TRUE(ReactionPerteConnexion::concerne("... connection lost to database"));
    EXPECT_TRUE(ReactionPerteConnexion::concerne("DB is not open"));
    EXPECT_FALSE(ReactionPerteConnexion::concerne("violation of PRIMARY or UNIQUE KEY"));
    reaction.reagit(journal, 100000);
    // Ten seconds later the reconnection is tried again, but the script is held back without a
    // journal line about it.
    reaction.reagit(journal, 110000);
    EXPECT_EQ(appels, QStringList{"sauve.sh CONNECTION_PERDUE 1"});
    EXPECT_EQ(lignes, (QStringList{"CONNECTION PERDUE => tentative de reconnection...",
                                   "CONNECTION PERDUE => résultat reconnection : 1", "Script exécuté.",
                                   "CONNECTION PERDUE => tentative de reconnection...",
                                   "CONNECTION PERDUE => résultat reconnection : 2"}));
    // This is 60,001 ms after the previous call and 70,001 ms after the last script run: the
    // minute is over by either count, so the script runs again.
    reaction.reagit(journal, 170001);
    EXPECT_EQ(appels.size(), 2);
    reaction.script.clear();
    // Almost 70 seconds on, so the one-minute limit cannot hide the message about the missing
    // script.
    reaction.reagit(journal, 240000);
    EXPECT_EQ(lignes.last(), "Pas de script");
}

}  // namespace
