#pragma once

#include <string>

namespace velt::planning {

// The planning trace "debug.txt", kept only when the program runs with "/debug":
// one line appended at a time, the file closed after each, failures ignored.
class TraceDebug {
public:
    void demarre(const std::string& chemin = "debug.txt");
    void arrete() { m_actif = false; }
    bool actif() const { return m_actif; }
    void ecrit(const std::string& ligne) const;

private:
    bool m_actif = false;
    std::string m_chemin;
};

// printf-style formatting for the trace lines ("%s", "%d", "%f").
std::string Format(const char* modele, ...);

}  // namespace velt::planning
