#pragma once

#include "db/firebird.h"
#include "settings/parametres.h"
#include "testing/basetest.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velt::test {

// A suite of window tests on a demo database of its own, made once for the
// suite; each test has its own settings profile and connection. `Suite` is the
// deriving fixture, so that each suite has its own database.
template <class Suite>
class SuiteDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_base = new BaseTemporaire(true); }
    static void TearDownTestSuite()
    {
        delete s_base;
        s_base = nullptr;
    }
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
        parametres.OuvreParametres(QStringLiteral("VELTDemo"), true);
        connexion.ouvre(s_base->parametres());
    }
    static BaseTemporaire& base() { return *s_base; }

    QTemporaryDir profil;
    TParametres parametres;
    db::Connexion connexion;

private:
    inline static BaseTemporaire* s_base = nullptr;
};

}  // namespace velt::test
