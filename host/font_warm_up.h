#pragma once

#include <thread>

// Reads the system's font configuration on a thread of its own while the program starts: on
// systems where fonts are found through fontconfig, its first use parses the configuration
// files and loads the font caches, which the first text otherwise waits for. Elsewhere it does
// nothing. Make it before the application object; the first text waits for it by wait().
class FontWarmUp
{
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

    // Returns once the configuration is read.
    void wait();

private:
    std::thread m_thread;
};
