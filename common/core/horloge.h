#pragma once

#include "core/dates.h"

#include <QtGlobal>

#include <atomic>

namespace velt {

// Where time-outs, repetitions and shifts read the time, so that tests can move
// it forward without sleeping.
class Horloge {
public:
    virtual ~Horloge() = default;
    // Milliseconds from an arbitrary origin; wraps like the system tick count,
    // so compare ticks by their difference, never by their order.
    virtual quint32 tick() const = 0;
    virtual TDateTime maintenant() const = 0;
};

// The machine's monotonic tick and wall clock.
Horloge& HorlogeSysteme();

// A clock that only moves when told to, shared safely between threads.
class HorlogeManuelle : public Horloge {
public:
    explicit HorlogeManuelle(quint32 depart = 1000, TDateTime date = 46000.5) : m_tick(depart), m_date(date) {}
    quint32 tick() const override { return m_tick.load(); }
    TDateTime maintenant() const override { return m_date.load(); }
    void avance(quint32 ms)
    {
        m_tick += ms;
        m_date = m_date.load() + ms / 86400000.0;
    }
    // The wall clock set to another time (a correction, a daylight-saving change);
    // the tick goes on as it was.
    void regle(TDateTime date) { m_date = date; }

private:
    std::atomic<quint32> m_tick;
    std::atomic<double> m_date;
};

// Elapsed milliseconds from `depuis` to `maintenant`, across a wrap of the tick.
inline qint32 EcartTick(quint32 depuis, quint32 maintenant) { return static_cast<qint32>(maintenant - depuis); }

}  // namespace velt
