#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace velt::serveur {

// When the server next backs the database up and next archives a month.
// A time of day that cannot be read, or lies within 5 s of midnight, means 00:05.
QDateTime ProchaineSauvegarde(const QDateTime& maintenant, const QString& heure);
// `dernierArchivage` is null when the database was never archived.
QDateTime ProchainArchivage(const QDateTime& maintenant, const QDate& dernierArchivage, const QString& heure);
// "Prochain archivage de la base : ... (pour archiver le mois de septembre 2026)"
QString TexteProchainArchivage(const QDateTime& prochain);
QString TexteDateHeure(const QDateTime& instant);
// "de janvier" .. "de décembre", "d'avril", "d'août", "d'octobre".
QString NomMois(int mois);

}  // namespace velt::serveur
