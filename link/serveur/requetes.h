#pragma once

#include "core/horloge.h"
#include "db/firebird.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

namespace velt::liaison {

class TravailleurRequetes;

// The terminals' queries away from the main thread: one worker thread with an
// attachment of its own (a low-privilege user, so that Firebird itself refuses
// what a terminal has no business doing), a query cancelled when it runs past
// its time, and the rows and bytes of an answer bounded.
class ExecuteurRequetes : public QObject {
    Q_OBJECT
public:
    explicit ExecuteurRequetes(const db::ParametresConnexion& parametres, QObject* parent = nullptr,
                               Horloge* horloge = nullptr);
    ~ExecuteurRequetes() override;

    int LignesMax = 10000;
    int SecondesMax = 10;
    qint64 OctetsMax = 1024 * 1024;

    // Queued behind the queries already asked; `fin` gets the messages to send
    // ("REQ_ENTETE", rows, "REQ_FIN", or "REQ_ERREUR"), on this object's thread.
    void demande(const QString& sql, std::function<void(const QList<QByteArray>&)> fin);
    // Cancels the query running for longer than its time (a timer calls it).
    void surveille();

private:
    void fini(quint64 numero, const QList<QByteArray>& messages);

    Horloge* m_horloge;
    QThread m_fil;
    TravailleurRequetes* m_travailleur;
    QTimer m_surveillance;
    quint64 m_numero = 0;
    QHash<quint64, std::function<void(const QList<QByteArray>&)>> m_attentes;
};

// What the worker thread runs; its attachment is opened on first use and
// opened again after a failure.
class TravailleurRequetes : public QObject {
    Q_OBJECT
public:
    explicit TravailleurRequetes(db::ParametresConnexion parametres, Horloge* horloge)
        : m_parametres(std::move(parametres)), m_horloge(horloge)
    {
    }
    void execute(quint64 numero, const QString& sql, int lignesMax, int secondesMax, qint64 octetsMax);
    // The query running and since when (0: none); read by the main thread.
    std::atomic<quint64> EnCours{0};
    std::atomic<quint32> Debut{0};
    // Cancels that query if it is still the one running, once (any thread).
    void annule(quint64 numero);
    // Every query still queued is answered at once without running.
    std::atomic<bool> Arret{false};

Q_SIGNALS:
    void fini(quint64 numero, const QList<QByteArray>& messages);

private:
    db::ParametresConnexion m_parametres;
    Horloge* m_horloge;
    // Guards the attachment against a cancel from the main thread while it is
    // opened, closed, or between two queries.
    QMutex m_verrou;
    quint64 m_annulee = 0;
    db::Connexion m_connexion;
};

}  // namespace velt::liaison
