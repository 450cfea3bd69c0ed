/*
 * Appends trace lines to a text file, where demarre must store the path and raise the flag before
 * its own first line, because ecrit drops everything while tracing is off.
 */
#include "trace.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace velt::planning {

void TraceDebug::demarre(const std::string& chemin)
{
    m_chemin = chemin;
    m_actif = true;
    const std::time_t maintenant = std::time(nullptr);
    char texte[64] = {};
    std::strftime(texte, sizeof texte, "%d/%m/%Y %H:%M:%S", std::localtime(&maintenant));
    ecrit(std::string("Début débuggage : ") + texte);
}

void TraceDebug::ecrit(const std::string& ligne) const
{
    if (!m_actif) {
        return;
    }
    if (std::FILE* fichier = std::fopen(m_chemin.c_str(), "a")) {
        std::fprintf(fichier, "%s\n", ligne.c_str());
        std::fclose(fichier);
    }
}

std::string Format(const char* modele, ...)
{
    // Longer text is cut at 511 characters, since vsnprintf keeps one byte for the terminator.
    char tampon[512];
    va_list arguments;
    va_start(arguments, modele);
    std::vsnprintf(tampon, sizeof tampon, modele, arguments);
    va_end(arguments);
    return tampon;
}

}  // namespace velt::planning
