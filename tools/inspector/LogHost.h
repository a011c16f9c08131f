// The inspector as the library's log host: it exports the singleton factory through which the library
// finds its process-wide logger, and names the folder that logger writes to.
#pragma once

#include <string>

namespace inspector
{

// While one lives and was given a folder, the exported factory serves the library: the logger it creates
// writes to that folder (created here first). Without a folder the factory answers nothing, so the library
// keeps a logger that writes nothing. Going out of scope destroys what the factory made, so the logger
// writes what it holds and closes its file: it must outlive every object of the library.
class LogHost
{
public:
    explicit LogHost(const std::string& folder);
    ~LogHost();
    LogHost(const LogHost&) = delete;
    LogHost& operator=(const LogHost&) = delete;

    // Empty when the folder is usable (or none was given), else why it is not.
    const std::string& Error() const { return m_error; }
    // Destroys what the factory made now (as going out of scope does), so the logger writes what it holds
    // and closes its file; once every object of the library is gone.
    void Close();

private:
    std::string m_error;
};

} // namespace inspector
