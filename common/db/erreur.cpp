/*
 * A database error keeps its whole list of codes, so callers can test for one lying beneath the
 * first.
 */
#include "erreur.h"

#include <algorithm>

namespace velt::db {

ErreurBase::ErreurBase(long long code, int codeSql, const QString& message, std::vector<long long> codes)
    : std::runtime_error(message.toStdString()),
      m_code(code),
      m_codeSql(codeSql),
      m_message(message),
      m_codes(std::move(codes))
{
    // Holds the list to at least the primary code, unless that is 0.
    if (m_codes.empty() && code != 0) {
        m_codes.push_back(code);
    }
}

bool ErreurBase::contient(long long code) const
{
    return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
}

}  // namespace velt::db
