/*
 * Checks the text functions that take a condition out of an SQL query or rebuild the query with
 * another condition and order. They work on strings alone, so no database is needed.
 */
#include "db/requetes.h"

#include <gtest/gtest.h>

using namespace velt::db;

TEST(Requetes, ExtraitWhere)
{
    // The condition is what stands between WHERE and ORDER BY, in either case and without the line
    // break before "order by". Both words are needed: a query lacking one of them gives an empty
    // string.
    EXPECT_EQ(ExtraitWhere(QStringLiteral("SELECT A FROM T WHERE B=1 ORDER BY A")), QStringLiteral("B=1"));
    EXPECT_EQ(ExtraitWhere(QStringLiteral("select a from t where b=1\norder by a")), QStringLiteral("b=1"));
    EXPECT_EQ(ExtraitWhere(QStringLiteral("SELECT A FROM T WHERE B=1")), QString());
    EXPECT_EQ(ExtraitWhere(QStringLiteral("SELECT A FROM T ORDER BY A")), QString());
}

TEST(Requetes, RebuildTable)
{
    struct Cas {
        const char* requete;
        const char* sup;
        const char* ordre;
        const char* base;
        const char* attendu;
    };
    // The query's own condition is dropped: X=1 never comes back. The base takes its place, but
    // only if the query had a WHERE, and sup is added with AND. Parentheses appear only when two
    // conditions are joined; without them the OR in the last row would escape V=1, as AND binds
    // tighter. An empty order removes ORDER BY, and a given one may include those words or not.
    const Cas cas[] = {
        {"SELECT A FROM T ORDER BY A", "B=1", "C", "", "SELECT A FROM T WHERE B=1 ORDER BY C"},
        {"SELECT A FROM T ORDER BY A", "B=1", "ORDER BY C DESC", "", "SELECT A FROM T WHERE B=1 ORDER BY C DESC"},
        {"SELECT A FROM T WHERE X=1 ORDER BY A", "", "", "", "SELECT A FROM T"},
        {"SELECT A FROM T WHERE X=1 ORDER BY A", "B=1", "A", "ACTIF=1",
         "SELECT A FROM T WHERE (ACTIF=1) AND (B=1) ORDER BY A"},
        {"SELECT A FROM T WHERE X=1", "", "", "ACTIF=1", "SELECT A FROM T WHERE ACTIF=1"},
        {"SELECT A FROM T", "", "A", "ACTIF=1", "SELECT A FROM T ORDER BY A"},  // base ignored without WHERE
        {"select c_jour from sp_equipe where c_atelier=:ATELIER order by C_JOUR", "", "", "c_atelier=:ATELIER",
         "select c_jour from sp_equipe WHERE c_atelier=:ATELIER"},
        {"SELECT A FROM T WHERE X=1", "(c between 1 and 7) or (c between 10 and 11)", "", "V=1",
         "SELECT A FROM T WHERE (V=1) AND ((c between 1 and 7) or (c between 10 and 11))"},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(ConstruitRequete(QString::fromUtf8(c.requete), QString::fromUtf8(c.sup), QString::fromUtf8(c.ordre),
                                   QString::fromUtf8(c.base)),
                  QString::fromUtf8(c.attendu))
            << c.requete << " | " << c.sup << " | " << c.ordre;
    }
    // RemplaceWhere alone keeps the ORDER BY part.
    EXPECT_EQ(RemplaceWhere(QStringLiteral("SELECT A FROM T ORDER BY A"), QStringLiteral("B=1"), QString()),
              QStringLiteral("SELECT A FROM T WHERE B=1 ORDER BY A"));
    // With no WHERE in the query and no condition to add, "X" leaves no trace.
    EXPECT_EQ(RemplaceWhere(QStringLiteral("SELECT A FROM T ORDER BY A"), QString(), QStringLiteral("X")),
              QStringLiteral("SELECT A FROM T ORDER BY A"));
}
