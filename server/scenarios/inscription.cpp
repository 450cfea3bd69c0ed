/*
 * Calls SP_SUPERVISON_PC with one CHADDR value and returns its four outputs in a struct. The
 * outputs are read before the commit; if the call throws, the function exits without reaching the
 * commit and the caller gets no partial result.
 */
#include "inscription.h"

#include "db/firebird.h"
#include "db/procedure.h"

namespace velt::scenarios {

plc::ResultatSupervisionPC InscriptionBase::appelle(const QString& chaddr)
{
    db::Transaction transaction(m_connexion);
    db::TIBStoredProc_ procedure(transaction);
    procedure.setStoredProcName(QStringLiteral("SP_SUPERVISON_PC"));
    procedure.setValeur(QStringLiteral("CHADDR"), chaddr);
    procedure.ExecProc();
    plc::ResultatSupervisionPC r;
    r.IPORT = procedure.valeur(QStringLiteral("IPORT")).toInt();
    r.IETAT = procedure.valeur(QStringLiteral("IETAT")).toInt();
    r.ISUPERVISION = procedure.valeur(QStringLiteral("ISUPERVISION")).toInt();
    r.CHADDRMAITRE = procedure.valeur(QStringLiteral("CHADDRMAITRE")).toString().trimmed();
    transaction.valide();
    return r;
}

}  // namespace velt::scenarios
