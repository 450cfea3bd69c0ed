#pragma once

#include <QString>

#include <stdexcept>
#include <vector>

namespace velt::db {

// A database error as the callers classify it: Firebird's first error code (the
// "gds" code, as 335544665 for a unique-key violation), its SQL code and the text.
class ErreurBase : public std::runtime_error {
public:
    ErreurBase(long long code, int codeSql, const QString& message, std::vector<long long> codes = {});
    long long code() const { return m_code; }
    int codeSql() const { return m_codeSql; }
    QString message() const { return m_message; }
    // Every error code of the status vector, outermost first.
    const std::vector<long long>& codes() const { return m_codes; }
    bool contient(long long code) const;
    // The low 8 bits of the code, by which the connection errors are told apart.
    int classe() const { return static_cast<int>(m_code & 0xFF); }

private:
    long long m_code;
    int m_codeSql;
    QString m_message;
    std::vector<long long> m_codes;
};

// Codes the programs test for.
namespace codes {
constexpr long long kViolationCleUnique = 335544665;    // unique or primary key
constexpr long long kViolationIndexUnique = 335544349;  // unique index
constexpr long long kErreurEntreeSortie = 335544344;    // bad location: I/O error
constexpr long long kLoginRefuse = 335544472;
constexpr long long kErreurReseau = 335544721;
constexpr long long kBaseIndisponible = 335544375;
constexpr long long kConflitVerrou = 335544345;
constexpr long long kInterblocage = 335544336;  // a no-wait transaction met another's change
constexpr long long kConflitMiseAJour = 335544451;
constexpr long long kConnexionPerdue = 335544726;
constexpr long long kConnexionFermee = 335544741;
constexpr long long kExceptionUtilisateur = 335544517;
}  // namespace codes

}  // namespace velt::db
