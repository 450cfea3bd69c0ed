#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace velt {

// Registry roots, numbered as the platform numbers them.
enum class RacineRegistre : std::uint32_t {
    ClassesRoot = 0x80000000,
    CurrentUser = 0x80000001,
    LocalMachine = 0x80000002,
    Users = 0x80000003,
    PerformanceData = 0x80000004,
    CurrentConfig = 0x80000005,
    DynData = 0x80000006,
};

// One value of a registry-export file: a 32-bit integer ("dword:") or a string.
struct ValeurReg {
    RacineRegistre racine = RacineRegistre::CurrentUser;
    QString cle;  // key path below the root, without a leading separator
    QString nom;
    QVariant valeur;  // int or QString
};

// Reads the text of a registry-export file (UTF-16 with its byte-order mark, UTF-8
// with its mark, or 8-bit Windows-1252). "hex:" values are skipped.
std::vector<ValeurReg> LitFichierReg(const QByteArray& contenu);

// "dword:" values: hexadecimal where a character that is no hexadecimal digit counts as 0.
std::int32_t LitDwordReg(QStringView chiffres);

}  // namespace velt
