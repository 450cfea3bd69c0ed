#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velt::services {
class Journal;
}

namespace velt::serveur {

// Scripts the server runs are the site's own files: only a file name is taken
// from the setting, and it is looked for in the server's folder. The script is
// started directly with its arguments, never through a command line.
struct ResultatScript {
    bool lance = false;
    int erreur = 0;  // 2 file not found, 5 refused, 8 could not start
};
ResultatScript LanceScriptSite(const QString& dossier, const QString& nom, const QStringList& arguments);

// What the server does when a scenario failed because the database went away:
// reconnect, say so, and start the site's alarm script at most once a minute.
class ReactionPerteConnexion {
public:
    std::function<int()> reconnecte;
    std::function<ResultatScript(const QString& nom, const QStringList& arguments)> lanceScript;
    QString script;

    static bool concerne(const QString& texteErreur);
    void reagit(services::Journal& journal, quint64 tickMs);

private:
    std::optional<quint64> m_dernierScript;
};

}  // namespace velt::serveur
