#pragma once

// How every call of the client library is made: a status of its own, and a
// failure turned into our error. Shared by the database and service layers.

#include "firebird.h"

#include <firebird/Interface.h>

#include <utility>

namespace velt::db {

class Statut {
public:
    Statut() : m_statut(maitre()->getStatus()), m_enveloppe(m_statut) {}
    ~Statut() { m_statut->dispose(); }
    Statut(const Statut&) = delete;
    Statut& operator=(const Statut&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &m_enveloppe; }  // NOLINT: reads like the API's own samples

private:
    Firebird::IStatus* m_statut;
    Firebird::ThrowStatusWrapper m_enveloppe;
};

// Runs one call of the client library and turns its failure into our error.
template <typename F>
auto appel(F&& f) -> decltype(f(std::declval<Firebird::ThrowStatusWrapper*>()))
{
    Statut statut;
    try {
        return f(&statut);
    } catch (const Firebird::FbException& e) {
        leveErreur(e.getStatus()->getErrors());
    }
}

}  // namespace velt::db
