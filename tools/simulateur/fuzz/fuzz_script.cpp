// Any script file: parsed or refused with a line number, never a crash.
#include "script.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto r = velt::simulateur::AnalyseScript(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(std::min<std::size_t>(size, 20000))));
    if (!r.ok && (r.ligneErreur <= 0 || !r.evenements.empty())) {
        __builtin_trap();
    }
    for (const auto& e : r.evenements) {
        (void)e.trame.octets();
    }
    return 0;
}
