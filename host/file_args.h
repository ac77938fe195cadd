// Reading the arguments of the file commands, and writing a file under a
// temporary name that replaces the target only once it is complete.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/expr.h"
#include "host/scanner.h"

namespace orvo::host {

// Argument reader for one command: every failure is prefixed with the
// command's name and keeps the first code.
struct FileArgs {
    HostState& hs;
    Scanner& sc;
    Fail& f;
    const char* name;

    int fail(int code, const std::string& msg);
    int syntax(const std::string& what);
    // A flag name after '/' (false when no flag follows).
    bool flag(std::string& fname);
    bool acceptAssign();
    int needAssign(const std::string& fname);
    int number(double& v, bool slash = false);
    int string(std::string& s, bool slash = false);
    // {a, b} or a single value for flags of two numbers.
    int numberPair(double& a, double& b);
    int path(std::string& text);
    int wave(Wave*& w);
    int comma();
    int end();
    int unknownFlag(const std::string& fname);
};

// A wave name's folder and last name, checked as a new wave's name.
int waveDestination(FileArgs& a, const std::string& text, Folder*& folder, std::string& name);
// Whether `name` in `folder` may receive a new wave (existing wave with
// overwrite, or free).
int checkWaveSlot(FileArgs& a, Folder* folder, const std::string& name, bool overwrite);
// Puts a wave made aside into a folder: an existing wave of that name keeps
// its handle and takes the new contents.
void installWave(Folder* folder, std::unique_ptr<Wave> made);

// A file written under a temporary name in the target's folder, renamed over
// the target by commit(): an existing file is never truncated before the new
// one is complete. When it replaces a file, the new one is flushed to disk
// before the rename, so that even a power cut leaves the old or the new
// contents; a new file is not (nothing can be lost, and its write errors
// are seen as the library writes). The temporary file is removed unless
// committed.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
    // Checks the target (not a folder; absent unless overwrite) and makes the
    // temporary file. Returns 0 or a code with `error` set.
    int open(const std::string& target, bool overwrite, std::string& error);
    const std::string& tempPath() const { return temp_; }
    // Renames the temporary file over the target (flushed to disk first
    // when it replaces a file).
    int commit(std::string& error);
    void discard();

private:
    std::string target_, temp_;
    bool committed_ = false;
    bool replacing_ = false;
};

std::string lowerExtension(const std::string& path);
std::string quoted(const std::string& path);   // 'path' for messages

}  // namespace orvo::host
