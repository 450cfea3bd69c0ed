#pragma once

namespace velt {

// SIGTERM and SIGINT end the event loop in order (the program's own close path
// runs) instead of killing the process mid-write. Call once, after the application
// object exists.
void InstalleArretPropre();

}  // namespace velt
