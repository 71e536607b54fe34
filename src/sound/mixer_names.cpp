/*
 * Sets one icon name in two environment variables, one per sound client library.
 */
#include "sound/mixer_names.h"

#include <cstdlib>
#include <string>

namespace sound {

void nameIconForMixers(const char* iconName)
{
    setenv("PULSE_PROP_application.icon_name", iconName, 0);
    // setenv copies its value, so the temporary string need not outlive the call.
    setenv("PIPEWIRE_PROPS", ("{ application.icon_name = \"" + std::string(iconName) + "\" }").c_str(), 0);
}

} // namespace sound
