/*
 * Provides the real clock as one shared object, created on the first call, from which its tick
 * then counts.
 */
#include "core/horloge.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace velt {

namespace {
class HorlogeMachine : public Horloge {
public:
    HorlogeMachine() { m_depart.start(); }
    // The cast drops the high bits, so the tick wraps after about 49.7 days.
    quint32 tick() const override { return static_cast<quint32>(m_depart.elapsed()); }
    TDateTime maintenant() const override { return versDateTime(QDateTime::currentDateTime()); }

private:
    QElapsedTimer m_depart;
};
}  // namespace

Horloge& HorlogeSysteme()
{
    static HorlogeMachine horloge;
    return horloge;
}

}  // namespace velt
