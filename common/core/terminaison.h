#pragma once

#include <QString>
#include <QStringList>

namespace velt {

// SIGTERM and SIGINT end the event loop in order (the program's own close path
// runs) instead of killing the process mid-write.
//
// BloqueSignauxArret() comes first in main(), before any thread exists: the
// signals then stay pending for the whole process and are read by the event loop
// (InstalleArretPropre(), once the application object exists). No thread is ever
// interrupted by them, and the database client library's own handler for them,
// which shuts its engine down behind the program's back, never runs: a signal
// delivered while the embedded engine was open left its detach spinning for ever.
void BloqueSignauxArret();
void InstalleArretPropre();

// A stop signal was read (a program not yet in its main loop ends it at once).
bool ArretDemande();

// Starts a program that outlives this one, in a session of its own, with the
// signal mask and handlers a freshly started program expects (the blocked stop
// signals are not inherited) and none of our files but the standard outputs.
// A relative path with a folder is taken in that folder; a bare name on PATH.
bool LanceDetache(const QString& programme, const QStringList& arguments, const QString& dossier = QString());

// A companion program named by a setting ("tremolan.exe"): an absolute path as
// it is; a bare name looked for in `dossier` (this program's folder), also
// without a Windows ".exe" where programs have no suffix. The name unchanged
// when nothing is found there (the system's path then decides).
QString ProgrammeVoisin(const QString& nom, const QString& dossier);

}  // namespace velt
