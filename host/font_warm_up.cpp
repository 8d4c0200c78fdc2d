#include "font_warm_up.h"

#if HALVORA_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

FontWarmUp::FontWarmUp()
{
#if HALVORA_FONTCONFIG
    // Safe beside the toolkit: fontconfig makes its configuration once, whichever thread asks
    // first; the toolkit's own first use then finds it made.
    m_thread = std::thread([] { FcInit(); });
#endif
}

FontWarmUp::~FontWarmUp()
{
    wait();
}

void FontWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
