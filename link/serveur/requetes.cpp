/*
 * Runs SQL queries on a worker thread, away from the thread that asks. demande numbers a query and
 * keeps its callback, execute builds the messages on the worker, and fini brings them back through
 * a queued signal under the same number. Meanwhile a 200 ms timer compares EnCours and Debut, the
 * atomics both threads share, with the time allowed.
 */
#include "requetes.h"

#include "core/win1252.h"
#include "db/erreur.h"
#include "liaisoninterface.h"
#include "messages.h"

namespace velt::liaison {

ExecuteurRequetes::ExecuteurRequetes(const db::ParametresConnexion& parametres, QObject* parent, Horloge* horloge)
    : QObject(parent),
      m_horloge(horloge != nullptr ? horloge : &HorlogeSysteme()),
      m_travailleur(new TravailleurRequetes(parametres, m_horloge))
{
    m_fil.setObjectName(QStringLiteral("requetes terminaux"));
    m_travailleur->moveToThread(&m_fil);
    connect(&m_fil, &QThread::finished, m_travailleur, &QObject::deleteLater);
    connect(m_travailleur, &TravailleurRequetes::fini, this, &ExecuteurRequetes::fini, Qt::QueuedConnection);
    m_fil.start();
    m_surveillance.setInterval(200);
    connect(&m_surveillance, &QTimer::timeout, this, &ExecuteurRequetes::surveille);
    m_surveillance.start();
}

ExecuteurRequetes::~ExecuteurRequetes()
{
    m_travailleur->Arret = true;
    m_fil.quit();
    // annule does nothing while no query runs, so it is repeated every 200 ms to catch one that
    // starts late.
    while (!m_fil.wait(200)) {
        m_travailleur->annule(m_travailleur->EnCours.load());
    }
}

void ExecuteurRequetes::demande(const QString& sql, std::function<void(const QList<QByteArray>&)> fin)
{
    const quint64 numero = ++m_numero;
    m_attentes.insert(numero, std::move(fin));
    QMetaObject::invokeMethod(
        m_travailleur,
        [t = m_travailleur, numero, sql, l = LignesMax, s = SecondesMax, o = OctetsMax] {
            t->execute(numero, sql, l, s, o);
        },
        Qt::QueuedConnection);
}

void ExecuteurRequetes::surveille()
{
    const quint64 enCours = m_travailleur->EnCours.load();
    // The unsigned 32-bit difference survives a wrap of the tick: begun at 4294967000 and read at
    // 500, it gives 796 ms.
    if (enCours != 0 && static_cast<qint64>(static_cast<quint32>(m_horloge->tick() - m_travailleur->Debut.load())) >
                            static_cast<qint64>(SecondesMax) * 1000) {
        m_travailleur->annule(enCours);
    }
}

void ExecuteurRequetes::fini(quint64 numero, const QList<QByteArray>& messages)
{
    const auto fin = m_attentes.take(numero);
    if (fin) {
        fin(messages);
    }
}

void TravailleurRequetes::annule(quint64 numero)
{
    const QMutexLocker verrou(&m_verrou);
    // Checked again under the lock: the query may have ended since its number was read, and the
    // cancel would then strike the next one.
    if (numero == 0 || EnCours.load() != numero || m_annulee == numero) {
        return;
    }
    m_annulee = numero;
    m_connexion.annuleOperation();
}

void TravailleurRequetes::execute(quint64 numero, const QString& sql, int lignesMax, int secondesMax, qint64 octetsMax)
{
    QList<QByteArray> messages;
    if (Arret) {
        Q_EMIT fini(numero, {MessageTexte("REQ_ERREUR", "Serveur en cours d'arret.")});
        return;
    }
    try {
        {
            const QMutexLocker verrou(&m_verrou);
            if (!m_connexion.estOuverte() || !m_connexion.vivante()) {
                m_connexion.ferme();
                m_connexion.ouvre(m_parametres);
            }
            // Set before EnCours, which surveille reads first, so a new number is not measured
            // against the previous query's start.
            Debut = m_horloge->tick();
            EnCours = numero;
        }
        messages = ExecuteRequete(m_connexion, sql, lignesMax, secondesMax, octetsMax);
    } catch (const db::ErreurBase& e) {
        messages = {MessageTexte("REQ_ERREUR", versWin1252(e.message()))};
    }
    {
        const QMutexLocker verrou(&m_verrou);
        EnCours = 0;
    }
    Q_EMIT fini(numero, messages);
}

}  // namespace velt::liaison
