// The board following the plant: the controller simulator runs the demo
// plant's lines through the tracking's link engine into the database, and after
// one refresh tick every bar of the workshop shows what the database holds.
#include "core/horloge.h"
#include "dm5.h"
#include "documentplanning.h"
#include "settings/parametres.h"
#include "testing/basetest.h"
#include "usine.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace velt;
using namespace velt::planning;

namespace {

// What the database says of an order, and where the board draws it.
struct Etat {
    int etat = -1;
    int poste = -1;
    double debut = 0;
};

Etat EnBase(db::Connexion& c, int cle)
{
    Etat e;
    e.etat = test::litValeur(c, QStringLiteral("SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt();
    e.poste =
        test::litValeur(c, QStringLiteral("SELECT COALESCE(N_POSTE, -1) FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt();
    e.debut = test::litValeur(c, QStringLiteral("SELECT DHD_OF FROM SP_OF WHERE C_OF = %1").arg(cle)).toDouble();
    return e;
}

// Each order of the simulated lines of workshop 1: the board agrees with the
// database after one tick.
void CompareLignes(DocumentPlanning& doc, db::Connexion& c, const char* quand)
{
    int demarres = 0;
    for (const test::LigneUsine& l : test::kLignesUsine) {
        if (l.poste / 100 != 1) {
            continue;  // another workshop's board
        }
        for (int k = 1; k <= 2; ++k) {
            const int cle = l.poste * 10 + k;
            const Etat base = EnBase(c, cle);
            const TUnOF* of = doc.planning().Liste.ParCle(cle);
            const std::string ou = std::string(quand) + " OF " + std::to_string(cle);
            if (base.etat >= 5) {
                EXPECT_EQ(of, nullptr) << ou << ": ended, still on the board";
                continue;
            }
            ASSERT_NE(of, nullptr) << ou;
            EXPECT_EQ(of->etat(), base.etat) << ou;
            if (base.etat >= 2) {
                ++demarres;
                EXPECT_EQ(of->CodeLigne, base.poste) << ou;
                // Started at the machine's instant, its remainder running from now.
                EXPECT_NEAR(of->DebutOF(), base.debut, 1.0 / 86400) << ou;
                EXPECT_LE(of->DebutOF(), doc.planning().Maintenant) << ou;
                EXPECT_GT(of->FinProduction(), doc.planning().Maintenant) << ou;
            }
        }
    }
    EXPECT_GE(demarres, 5) << quand;
}

TEST(SuiviUsine, TheBoardShowsWhatTheMachinesDidAfterOneTick)
{
    QTemporaryDir profil;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
    test::BaseTemporaire base;
    test::Usine usine(base.parametres(), {0, 0, 0, 0, 300, 7});

    TParametres parametres;
    test::SansInterface interface;
    HorlogeManuelle horloge;
    Tdm5 dm(parametres, interface, horloge);
    dm.setIdentite(QStringLiteral("POSTE-PLANNING"), QStringLiteral("planif"));
    const db::ParametresConnexion p = base.parametres();
    ASSERT_TRUE(dm.cree(&p, {})) << interface.messages.join('|').toStdString();
    DocumentPlanning doc(dm);
    QStringList messages;
    doc.message = [&](const QString& m) { messages.append(m); };
    ASSERT_TRUE(doc.ouvre(1));
    ASSERT_TRUE(doc.setSuiviAuto(true));
    // The orders made for the simulator wait: they have no start yet.
    ASSERT_NE(doc.planning().Liste.ParCle(1011), nullptr);
    EXPECT_EQ(doc.planning().Liste.ParCle(1011)->CodeLigne, -1);

    // Two minutes of production: each line started its first order.
    usine.tourne(2 * 60 * 1000);
    doc.rafraichit();
    CompareLignes(doc, usine.m_connexion, "after 2 min");

    // Past the first orders' cycles: they ended, the second ones run.
    usine.tourne(31 * 60 * 1000);
    doc.rafraichit();
    CompareLignes(doc, usine.m_connexion, "after 33 min");
    EXPECT_EQ(EnBase(usine.m_connexion, 1011).etat, 5);
    EXPECT_EQ(EnBase(usine.m_connexion, 1012).etat, 3);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    ASSERT_TRUE(usine.termine(60));
    dm.ferme();
}

}  // namespace
