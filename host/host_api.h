// The stand-in host's C++ API, for the orvo program, tests and tools.
// One Host is active at a time: constructing one makes it the host behind the
// routines of frame/host_interface.h; destroying it clears that.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/host_interface.h"

namespace orvo {

struct HostAlert {
    std::string title;
    std::string message;
};

struct HostOptions {
    int version = 910;            // host version times 100
    bool fromFunction = false;    // records say "called from a user function"
    bool strictAlerts = false;    // an alert fails the command that raised it
    bool echoHistory = false;     // also write history text to stdout as it comes
    bool echoAlerts = false;      // also write "alert: title: message" lines to stderr
    bool echoErrors = false;      // also write each error line to stderr as it comes
    long long waveBytesLimit = 0; // largest wave data in bytes (0: physical memory); larger ones fail with NOMEM
    int threads = 0;              // threads a wave assignment may use (0: the CPUs allowed)
};

struct HostState;                 // the host's internals

class Host {
public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads a linked-in plug-in: calls its XOPMain. Returns the plug-in's
    // result (0, or the code it reported with SetXOPResult).
    int load(const XOPModule& module);
    // Test hook: registration number n (1-based) of the next load fails with code.
    void failRegistrationAt(int n, int code);
    std::vector<std::string> registeredOperations() const;
    std::string operationTemplate(const std::string& name) const;
    // Calls an operation's execute routine with a record in which nothing was
    // given (every indicator 0) and returns its result; output variables and
    // history it makes are kept. For telling operations that are not built
    // yet from the others; run it in a host of its own.
    int callWithNothingGiven(const std::string& name);
    // Names for completing a command being typed: the operations, host
    // commands and block words; the flags (with '/') and keywords of one
    // operation; the waves, variables and folders of the current data folder.
    std::vector<std::string> commandNames() const;
    std::vector<std::string> operationFlagsAndKeywords(const std::string& name) const;
    std::vector<std::string> currentFolderNames() const;

    // Runs command text (one or more lines). Returns 0 or the code of the
    // first failed command; with keepGoing the remaining commands still run.
    // source names the text in error lines ("file.orvo"); lines count from firstLine.
    int execute(const std::string& text, const std::string& source = "<command>",
                int firstLine = 1, bool keepGoing = false);
    // True after the last execute ran quit or exit; quitStatus() is the
    // status it gave, or -1 for none ("as the run went").
    bool quitRequested() const;
    int quitStatus() const;
    // True when the text ends inside a for, if or do block not yet closed.
    bool needsMoreLines(const std::string& text) const;
    // A variable of the root folder from name=value text: numeric when the
    // value is a number as the command language writes it ("300e-6", "-2",
    // "0x1F", "NaN", "Inf"), otherwise a string (surrounding double quotes
    // removed and escapes read). 0, or a code with error saying why.
    int defineVariable(const std::string& name, const std::string& value, std::string& error);

    // docs/operations.md: every operation and host command, from the help table.
    std::string operationsMarkdown() const;

    // The error lines of failed commands since the last clear, e.g.
    // "error 10002 at run.orvo:3: Orvo_Stats: the wave must hold 32-bit floats".
    const std::vector<std::string>& errors() const;
    std::string lastError() const;
    // History text with the host's "\r" line ends turned into "\n".
    std::string history() const;
    const std::vector<HostAlert>& alerts() const;
    void clearHistory();          // clears history, alerts and errors

    // Lookups by path as the command language writes them ("w", ":a:w", "root:a:w").
    waveHndl wave(const std::string& path) const;            // null if absent
    std::vector<double> waveValues(const std::string& path) const;   // real parts
    bool hasVariable(const std::string& path) const;
    double numVar(const std::string& path) const;              // NaN if absent
    std::string strVar(const std::string& path) const;         // "" if absent or null
    // Wave references bound by SetOperationWaveRef in the last operation call
    // (identifier, wave name).
    std::vector<std::pair<int, std::string>> lastWaveRefs() const;

    void setAbort(bool on);       // what Ctrl-C does
    bool abortRequested() const;  // set and not yet taken by a command
    void setVersion(int version);
    const HostOptions& options() const;
    std::string messageForCode(int code) const;

    HostState& state();

private:
    std::unique_ptr<HostState> state_;
};

}  // namespace orvo
