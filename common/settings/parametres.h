#pragma once

#include "core/regfile.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <memory>

class QSettings;

namespace velt {

// The per-user settings store shared by the three programs: typed values in named
// sections of one program key. A missing value is written back with its default so
// that a site can see, and edit, every setting a program reads.
class TParametres {
public:
    // The vendor used when only a store of that name exists on the computer.
    static constexpr const char* kVendeur = "ZAFO";
    static constexpr const char* kVendeurAncien = "Mirat";

    TParametres();
    ~TParametres();
    TParametres(const TParametres&) = delete;
    TParametres& operator=(const TParametres&) = delete;

    // Opens the program key (vendor, then key name), falling back to the old vendor
    // when only that one exists. Called once at start.
    void OuvreParametres(const QString& nomCle, bool memoriserPositions);
    bool estOuvert() const { return m_store != nullptr; }
    QString vendeur() const { return m_vendeur; }
    QString nomCle() const { return m_nomCle; }
    // Full key path with a leading separator, as the site files name it.
    QString cheminCle() const;
    bool memoriserPositions() const { return m_memoriserPositions; }

    bool LitBooleen(const QString& section, const QString& nom, bool defaut);
    qint32 LitEntier(const QString& section, const QString& nom, qint32 defaut);
    QString LitChaine(const QString& section, const QString& nom, const QString& defaut);
    QDate LitDate(const QString& section, const QString& nom, const QDate& defaut);
    QTime LitHeure(const QString& section, const QString& nom, const QTime& defaut);

    void EcritBooleen(const QString& section, const QString& nom, bool valeur);
    void EcritEntier(const QString& section, const QString& nom, qint32 valeur);
    void EcritChaine(const QString& section, const QString& nom, const QString& valeur);
    void EcritDate(const QString& section, const QString& nom, const QDate& valeur);
    void EcritHeure(const QString& section, const QString& nom, const QTime& valeur);

    bool existe(const QString& section, const QString& nom) const;
    bool sectionExiste(const QString& section) const;

    // Imports a registry-export file; without overwrite an existing value is kept.
    // False when the file does not exist.
    bool ImporteFichierReg(const QString& chemin, bool ecraser);
    // The values of one file already read (the part that tests can reach).
    void importeValeurs(const std::vector<ValeurReg>& valeurs, bool ecraser);

    // A section name beginning with "Form" is stored without those four letters.
    static QString nomSection(const QString& section);

    static QString formatDate();
    static QString formatHeure();

    void synchronise();

private:
    QString cleComplete(const QString& section, const QString& nom) const;
    void ecrit(const QString& section, const QString& nom, const QVariant& valeur);

    std::unique_ptr<QSettings> m_store;
    QString m_vendeur;
    QString m_nomCle;
    bool m_memoriserPositions = true;
};

}  // namespace velt
