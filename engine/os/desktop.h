#pragma once

#include <functional>
#include <string>
#include <vector>

namespace formlet {

// Splits a command line into words: blanks (spaces, tabs) separate words, double quotes group
// text containing blanks into one word and are themselves removed.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Starts the program named by the first word of the command line (searched on PATH) with the
// remaining words as its arguments and returns its process id without waiting for it.
// windowMode is accepted for callers that pass one and has no effect on this desktop.
// Throws SystemError when the program cannot be started. Children started here that have
// finished are collected on every call, so they do not linger as zombies. Call it from the
// engine's thread only (see ARCHITECTURE.md, "Threads").
int StartProgram(const std::string& commandLine, int windowMode = 0);

// Whether the process has an X display to show windows on (DISPLAY is set and not empty).
bool DisplayPresent();

// Opens the address with the desktop's preferred program (xdg-open) without waiting for it,
// when a desktop session is present (DISPLAY or WAYLAND_DISPLAY set). The opener's output goes
// nowhere and it is not left a child of this process. Does nothing when there is no desktop
// or no such program; failures are ignored.
void OpenInBrowser(const std::string& url);

// Shows an error message and returns once it has been dismissed or `seconds` have passed, when
// it is closed unanswered; `waitStep` runs over and over meanwhile (a turn of the caller's event
// loop, which may wait a little). Without a desktop session, without zenity to draw the box, or
// with `seconds` not above 0, "title: text" is written to standard error instead and the call
// returns at once.
void ShowMessageBox(const std::string& text, const std::string& title, double seconds,
                    const std::function<void()>& waitStep);

}  // namespace formlet
