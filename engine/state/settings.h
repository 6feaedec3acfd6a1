#pragma once

#include <cstdint>
#include <string>

namespace formlet {

// The control's properties. Each is a plain stored value: setting one stores it
// without a check; it takes effect where it is next read.
struct Settings {
    std::int32_t HTTPPort = 0;            // 0 means 8000 at StartServer
    std::string HTMLPageDirectory;        // without a trailing separator
    std::string htmlHeader;               // include file before the form's HTML
    std::int16_t httpPortHang = 0;        // seconds a connection may stay open
    std::int16_t httpHeaderTimeout = 10;  // seconds a connection may take to send its request
    bool GUIUser = false;                 // forms also visible on the desktop
    std::string SessionID;                // written into every page as "sid"
    std::int16_t httpTimeoutSeconds = 0;  // idle seconds before the start form hears QueryUnload
    std::string htmlFooter;               // include file after the form's HTML
    std::string aspName;                  // target page of menu and image links
    std::string SolutionName;             // base name of the page file and page address
    std::int16_t ClientType = 0;          // 0: web browser; other: reads redirection text itself
    std::int32_t pageFileMode =
        0600;                      // permission bits of the files written into the page directory
    double ReadValBoxSeconds = 5;  // how long ReadVal's box waits for an answer
};

// A file of the page directory: directory, separator, name.
std::string PageDirectoryFile(const Settings& settings, std::string_view fileName);

// The permission bits files written into the page directory get: pageFileMode's read, write
// and execute bits only, so no setting makes a page set-user-ID.
unsigned PageFileMode(const Settings& settings);

}  // namespace formlet
