#pragma once

#include <QString>

namespace velt::serveur {

// The terminal password. Terminals offer it in the clear over the plant
// network ("GET_MDP") and only the server checks it against the value stored
// in the database.
//
// Two stored forms are understood: the letter-shifted form keyed by a five
// letter word (what older installations hold), and a salted PBKDF2 digest
// ("P1$<salt>$<digest>") that the server now writes whenever the password is
// changed, so that whoever reads the table cannot read the password back.
struct MotDePasse {
    static constexpr int kLongueurMax = 20;

    // The letter-shifted form of an upper-cased text.
    static QString Brouille(const QString& clair, const QString& cle);
    static QString Empreinte(const QString& clair);
    // The upper-cased offered text checked against either stored form.
    // True for what Empreinte() gives.
    static bool EstEmpreinte(const QString& stocke);
    static bool Verifie(const QString& stocke, const QString& offert, const QString& cle);

    // What the change window refuses: an empty text when the new password is acceptable.
    static QString Refus(const QString& nouveau, const QString& confirmation);
};

}  // namespace velt::serveur
