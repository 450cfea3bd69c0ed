#pragma once

#include <QString>

namespace velt {

// Folder of the running executable, with a trailing separator.
QString DossierExecutable();

// The temporary folder ("TEMP" when set, with its environment references expanded),
// always ending with a separator.
QString DossierTemporaire();

// The backup lock ".backup" beside the executable or in its "Serveur" subfolder,
// then the same two places under the current folder. Empty when there is none.
QString CheminVerrouSauvegarde(const QString& dossierExecutable, const QString& dossierCourant);

}  // namespace velt
