/*
 * Checks the report expression language from text to displayed result: what it computes, the
 * messages of its faults, its limit on depth and its aggregates. The tables run through evalue,
 * which parses an expression, evaluates it against a fresh ContexteTest and formats the outcome
 * with EnTexte. The aggregate test instead keeps one Expression alive, since its accumulators are
 * filled row by row before the final evaluation.
 */
#include "expression.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace velt::rapports;

namespace {

// One row of fields, and the view "SP_BILAN" with one field.
class ContexteTest : public Contexte {
public:
    // nullopt means an unknown field, which the fault table expects to be refused; a null
    // QVariant, as for VIDE, is a known field with a blank value. The name is uppercased before
    // the lookup, so keys in `champs` must be uppercase.
    std::optional<QVariant> champ(const QString& vue, const QString& nom) const override
    {
        if (vue.compare(u"SP_BILAN", Qt::CaseInsensitive) == 0) {
            return nom.compare(u"TOTAL", Qt::CaseInsensitive) == 0 ? std::optional<QVariant>(QVariant(42))
                                                                   : std::nullopt;
        }
        if (!vue.isEmpty()) {
            return std::nullopt;
        }
        const auto v = champs.constFind(nom.toUpper());
        return v == champs.cend() ? std::nullopt : std::optional<QVariant>(*v);
    }
    // The comparison is exact, so the case of Page() relies on the name arriving in uppercase.
    std::optional<QVariant> fonction(const QString& nom, const QString&, const QVariantList&) override
    {
        return nom == u"PAGE" ? std::optional<QVariant>(QVariant(3)) : std::nullopt;
    }
    // DHD and DHF lie 36 h 30 apart, which the date cases rely on: 36.5 / 24 gives 1,520833 days,
    // and times 1440 that is 2190 minutes.
    QHash<QString, QVariant> champs = {
        {QStringLiteral("QTE"), 120},
        {QStringLiteral("REBUT"), 30},
        {QStringLiteral("LIB"), QStringLiteral("Presse 1")},
        {QStringLiteral("VIDE"), QVariant()},
        {QStringLiteral("DHD"), QDateTime(QDate(2024, 3, 1), QTime(6, 0))},
        {QStringLiteral("DHF"), QDateTime(QDate(2024, 3, 2), QTime(18, 30))},
        {QStringLiteral("TAUX"), 0.125},
    };
};

QString evalue(const QString& texte)
{
    ContexteTest c;
    return EnTexte(Expression(texte).evalue(c));
}

struct Cas {
    const char* expression;
    const char* attendu;
};

}  // namespace

TEST(Expression, ComputesWhatAReportWrites)
{
    // Results are expected in French form: decimal comma, no-break spaces between thousands, Vrai
    // and Faux. REBUT * 100 / QTE is 3000 / 120, so 25; EtLogique(12, 10) combines binary 1100 and
    // 1010 into 1000, so 8.
    const Cas cas[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"7 / 2", "3,5"},
        {"7 div 2", "3"},
        {"7 mod 3", "1"},
        {"-QTE + 20", "-100"},
        {"QTE - REBUT", "90"},
        {"REBUT * 100 / QTE", "25"},
        {"QTE / 0", ""},  // a rate over nothing is blank, not a fault
        {"1.5 + 1", "2,5"},
        {"'OF ' + LIB", "OF Presse 1"},
        {"'Qté : ' + QTE", "Qté : 120"},
        {"'l''OF'", "l'OF"},
        {"LIB + VIDE + '!'", "Presse 1!"},
        {"VIDE + 1", ""},
        {"QTE > 100", "Vrai"},
        {"QTE >= 120 et REBUT < 30", "Faux"},
        {"QTE = 120 ou 1 / 0 = 2", "Vrai"},
        {"non (QTE <> 120)", "Vrai"},
        {"LIB = 'Presse 1'", "Vrai"},
        {"VIDE = nul", "Vrai"},
        {"VIDE > 0", "Faux"},
        {"Si(REBUT > 10, 'trop', 'ok')", "trop"},
        {"Si(VIDE, 1, 2)", "2"},
        {"DHF - DHD", "1,520833"},
        {"FormatDate('dd/MM/yyyy HH:mm', DHD + 0.5)", "01/03/2024 18:00"},
        {"FormatDate('dddd d MMMM yyyy', DHD)", "vendredi 1 mars 2024"},
        {"FormatDate('dd/MM', VIDE)", ""},
        {"FormatNombre(1234567.891, 2)", "1\u00a0234\u00a0567,89"},
        {"FormatNombre(TAUX * 100, 1) + ' %'", "12,5 %"},
        {"Duree(125)", "2 h 05"},
        {"Duree((DHF - DHD) * 1440)", "36 h 30"},
        {"Arrondi(2.345, 2)", "2,35"},
        {"Copie(LIB, 1, 6)", "Presse"},
        {"Longueur(LIB)", "8"},
        {"Majuscules(lib)", "PRESSE 1"},
        {"EtLogique(12, 10)", "8"},
        {"OuLogique(12, 3)", "15"},
        {"SP_BILAN.TOTAL * 2", "84"},
        {"Page()", "3"},
        {"Texte(QTE) + '/' + Texte(LIB)", "120/Presse 1"},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(evalue(QString::fromUtf8(c.expression)), QString::fromUtf8(c.attendu)) << c.expression;
    }
}

TEST(Expression, FaultsAreSaidInTheUsersWords)
{
    // Syntax and evaluation faults are mixed, as evalue does both steps. Columns count from 1: in
    // "1 # 2" the '#' is at 3, and "(1 + 2" fails at 7, one past its six characters.
    const Cas cas[] = {
        {"1 +", "Expression incomplète"},
        {"(1 + 2", "')' attendu (colonne 7)"},
        {"'abc", "Texte non terminé (colonne 1)"},
        {"1 # 2", "Caractère inattendu '#' (colonne 3)"},
        {"INCONNU + 1", "Champ inconnu : INCONNU"},
        {"Foo(1)", "Fonction inconnue : FOO"},
        {"EtLogique(1)", "ETLOGIQUE : nombre d'arguments incorrect"},
        {"Somme()", "Somme : nombre d'arguments incorrect"},
        {"LIB * 2", "'Presse 1' n'est pas un nombre"},
        {"FormatDate('dd', QTE)", "FormatDate : '120' n'est pas une date"},
        {"1 2", "'2' inattendu (colonne 3)"},
    };
    for (const Cas& c : cas) {
        try {
            evalue(QString::fromUtf8(c.expression));
            // Reached only if nothing was thrown; ADD_FAILURE records it and goes on, so the other
            // cases still run.
            ADD_FAILURE() << c.expression << " was accepted";
        } catch (const ErreurExpression& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.attendu)) << c.expression;
        }
    }
}

TEST(Expression, DeepNestingIsRefusedNotAStackOverflow)
{
    // The brackets balance, so only the depth can be the reason for refusal.
    const QString profond = QString(100000, u'(') + u'1' + QString(100000, u')');
    EXPECT_THROW(Expression{profond}, ErreurExpression);
    EXPECT_THROW(Expression{QString(100000, u'-') + u'1'}, ErreurExpression);
    // A chain of operators is as deep as it is long.
    QString chaine = QStringLiteral("1");
    for (int i = 0; i < 300000; ++i) {
        chaine += QStringLiteral("+1");
    }
    EXPECT_THROW(Expression{chaine}, ErreurExpression);
}

TEST(Expression, AggregatesReadTheirAccumulator)
{
    Expression x(QStringLiteral("Somme(QTE) + Compte() * 1000"));
    auto agregats = x.agregats();
    ASSERT_EQ(agregats.size(), 2U);
    ContexteTest c;
    // Three rows of QTE 120 give a sum of 360 and a count of 3, hence 360 + 3 * 1000 = 3360.
    for (int i = 0; i < 3; ++i) {
        for (AppelAgregat* a : agregats) {
            a->accumulateur->ajoute(Expression::evalueArgument(*a, c));
        }
    }
    EXPECT_EQ(EnTexte(x.evalue(c)), QStringLiteral("3360"));

    // (1 + 2.5) / 2 is 1.75; counting the blank would divide by 3 and give about 1.17.
    Accumulateur moyenne{GenreAgregat::Moyenne};
    for (const QVariant& v : {QVariant(1), QVariant(), QVariant(2.5)}) {
        moyenne.ajoute(v);
    }
    EXPECT_DOUBLE_EQ(moyenne.valeur().toDouble(), 1.75);  // a blank is not a zero
    Accumulateur minimum{GenreAgregat::Minimum};
    for (const QVariant& v : {QVariant(5), QVariant(-2), QVariant(9)}) {
        minimum.ajoute(v);
    }
    EXPECT_EQ(minimum.valeur().toInt(), -2);
    minimum.remet();
    // After a reset the minimum is blank, not 0, which could pass for a real value.
    EXPECT_FALSE(minimum.valeur().isValid());
}
