#pragma once

#include "supervisioninterface.h"

namespace velt::db {
class Connexion;
}

namespace velt::scenarios {

// The server's registration through "SP_SUPERVISON_PC", committed at once.
class InscriptionBase : public plc::ProcedureSupervisionPC {
public:
    explicit InscriptionBase(db::Connexion& connexion) : m_connexion(connexion) {}
    plc::ResultatSupervisionPC appelle(const QString& chaddr) override;

private:
    db::Connexion& m_connexion;
};

}  // namespace velt::scenarios
