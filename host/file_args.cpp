/*
 * Reads command arguments from one shared scanner, settles where a new wave may go, and replaces
 * files by way of a temporary one. The readers that return int give 0 on success and report
 * failures through the same Fail object, so calls can be chained with || and stop at the first
 * error. Values are parsed into a tree, checked for number or string, and only then evaluated.
 * installWave does no checks of its own, so waveDestination and checkWaveSlot have to come first.
 * OutputFile expects open, then writing to tempPath(), then commit; leaving out the commit drops
 * the temporary file.
 */
#include "host/file_args.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orvo::host {

int FileArgs::fail(int code, const std::string& msg) { return f.set(code, std::string(name) + ": " + msg); }

int FileArgs::syntax(const std::string& what) { return fail(HOST_SYNTAX_ERROR, what + " " + sc.near()); }

bool FileArgs::flag(std::string& fname) {
    // The slash is consumed before the name is read, so a true result does not promise a flag the
    // command knows; the caller compares the name and falls back to unknownFlag.
    if (sc.peek() != '/') return false;
    ++sc.pos;
    fname = std::string(sc.name());
    return true;
}

bool FileArgs::acceptAssign() {
    // An '=' followed directly by another '=' is the comparison operator and is left unread.
    if (sc.peek() == '=' && sc.raw(1) != '=') {
        ++sc.pos;
        return true;
    }
    return false;
}

int FileArgs::needAssign(const std::string& fname) {
    if (!acceptAssign()) return syntax("/" + fname + " needs '=' and a value");
    return 0;
}

namespace {

int prefixed(FileArgs& a, int rc) {
    // Adds the command name only when the message does not already start with it, so an error that
    // passed through fail() is not prefixed twice.
    if (rc && a.f.msg.rfind(a.name, 0) != 0) a.f.msg = std::string(a.name) + ": " + a.f.msg;
    return rc;
}

std::unique_ptr<Node> expression(FileArgs& a, bool slash) {
    ExprEnv e;
    e.hs = &a.hs;
    // With slash set, the value in "/A=3/B" ends at 3 instead of being divided by B; a '/' inside
    // brackets still divides.
    e.stopAtSlash = slash;
    std::unique_ptr<Node> n = parseExpression(a.sc, e, a.f);
    if (!n) prefixed(a, a.f.code ? a.f.code : HOST_SYNTAX_ERROR);
    return n;
}

}  // namespace

int FileArgs::number(double& v, bool slash) {
    std::unique_ptr<Node> n = expression(*this, slash);
    if (!n) return f.code;
    // The kind is known from the parsed tree, so a mismatch is refused before anything is
    // evaluated.
    if (n->isStr) return fail(HOST_WRONG_KIND, "expected a number, not a string");
    return prefixed(*this, evalNumber(hs, *n, v, f));
}

int FileArgs::string(std::string& s, bool slash) {
    std::unique_ptr<Node> n = expression(*this, slash);
    if (!n) return f.code;
    if (!n->isStr) return fail(HOST_WRONG_KIND, "expected a string, not a number");
    return prefixed(*this, evalString(hs, *n, s, f));
}

int FileArgs::numberPair(double& a, double& b) {
    if (sc.accept('{')) {
        // The braces delimit the values, so '/' may divide here: {6/2, 4} gives a = 3 and b = 4.
        if (number(a) || comma() || number(b)) return f.code;
        if (!sc.accept('}')) return syntax("expected '}'");
        return 0;
    }
    // A bare value stops at '/' so that the next flag can follow, and it serves for both numbers:
    // 5 gives a = b = 5.
    if (number(a, true)) return f.code;
    b = a;
    return 0;
}

int FileArgs::path(std::string& text) {
    ExprEnv e;
    e.hs = &hs;
    if (!readPathText(sc, e, text, f)) return prefixed(*this, f.code ? f.code : HOST_SYNTAX_ERROR);
    return 0;
}

int FileArgs::wave(Wave*& w) {
    std::string text;
    if (path(text)) return f.code;
    w = resolveWavePath(hs, text);
    if (!w) return fail(NOWAV, "no wave named '" + text + "'");
    return 0;
}

int FileArgs::comma() {
    if (!sc.accept(',')) return syntax("expected ','");
    return 0;
}

int FileArgs::end() {
    if (!sc.atEnd()) return syntax("unexpected text");
    return 0;
}

int FileArgs::unknownFlag(const std::string& fname) { return fail(HOST_UNKNOWN_FLAG, "unknown flag /" + fname); }

int waveDestination(FileArgs& a, const std::string& text, Folder*& folder, std::string& name) {
    Path p;
    // Testing for an empty parts list first keeps the back() calls here and below valid.
    if (!parsePath(text, p) || p.folderOnly || p.parts.empty() || p.parts.back().empty())
        return a.fail(HOST_BAD_NAME, "'" + text + "' is not a valid wave name");
    name = p.parts.back();
    folder = resolveParentFolder(a.hs, p);
    if (!folder) return a.fail(HOST_NO_SUCH_FOLDER, "no data folder for '" + text + "'");
    if (!isValidName(name) || isReservedName(a.hs, name))
        return a.fail(HOST_BAD_NAME, "'" + name + "' cannot name a wave");
    return 0;
}

int checkWaveSlot(FileArgs& a, Folder* folder, const std::string& name, bool overwrite) {
    const Folder::Entry* e = findEntry(folder, name);
    if (!e) return 0;
    // /O replaces waves only, and this test also has to precede the cast to Wave below.
    if (e->kind != WAVE_OBJECT) return a.fail(NAME_IN_USE, "'" + name + "' already names a variable or data folder");
    if (!overwrite) return a.fail(NAME_IN_USE, "wave '" + name + "' already exists (use /O to overwrite)");
    if (static_cast<Wave*>(e->object)->holds > 0)
        return a.fail(HOST_WAVE_IN_USE, "wave '" + name + "' is held and cannot be replaced");
    return 0;
}

void installWave(Folder* folder, std::unique_ptr<Wave> made) {
    // Swapping contents keeps the existing Wave object, so pointers to it stay valid; the old
    // contents end up in `made` and are freed on return. The name is saved around the swap so that
    // the wave keeps its own.
    if (Wave* old = findWave(folder, made->name)) {
        std::string keep = old->name;
        swapContents(*old, *made);
        old->name = keep;
        ++old->modified;
        return;
    }
    adoptWave(folder, std::move(made));
}

std::string lowerExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name: "run.1/data" has no extension, while
    // "run.1/data.TXT" gives "txt".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return lower(path.substr(dot + 1));
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

OutputFile::~OutputFile() { discard(); }

int OutputFile::open(const std::string& target, bool overwrite, std::string& error) {
    // Reopening drops a temporary file left by an earlier open that was not committed.
    discard();
    committed_ = false;
    if (target.empty()) {
        error = "no file name given";
        return HOST_BAD_ARGUMENT;
    }
    struct stat st;
    replacing_ = false;
    std::string path = target;
    if (::stat(target.c_str(), &st) == 0) {
        replacing_ = true;
        if (S_ISDIR(st.st_mode)) {
            error = quoted(target) + " is a folder";
            return HOST_FILE_NOT_WRITABLE;
        }
        // A device or pipe would be replaced by the rename, not written to.
        if (!S_ISREG(st.st_mode)) {
            error = quoted(target) + " is not a regular file";
            return HOST_FILE_NOT_WRITABLE;
        }
        if (!overwrite) {
            error = quoted(target) + " exists already (use /O to replace it)";
            return HOST_FILE_EXISTS;
        }
        // Through a symbolic link, the file it leads to is replaced, not the link.
        struct stat lst;
        if (::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
            if (char* real = ::realpath(target.c_str(), nullptr)) {
                // The resolved path also decides the folder of the temporary file, which then sits
                // beside the real file rather than beside the link.
                path = real;
                std::free(real);
            }
        }
    }
    size_t slash = path.find_last_of('/');
    // Rename works only within one file system, hence the target's own folder. "out.dat" gives "."
    // and the pattern "./.out.dat.tmp-XXXXXX"; "/out.dat" gives "/" and "/.out.dat.tmp-XXXXXX".
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        error = quoted(target) + " names a folder, not a file";
        return HOST_BAD_ARGUMENT;
    }
    std::string pattern = (dir == "/" ? std::string("/") : dir + "/") + "." + base + ".tmp-XXXXXX";
    // mkstemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) {
        error = "cannot write " + quoted(target) + ": " + std::strerror(errno);
        return HOST_FILE_NOT_WRITABLE;
    }
    ::close(fd);
    // Set only once the file exists, so after an earlier failure discard() has nothing to remove
    // and commit() refuses.
    temp_.assign(buf.data());
    target_ = path;
    return 0;
}

int OutputFile::commit(std::string& error) {
    if (temp_.empty()) {
        error = "nothing was written";
        return HOST_FILE_NOT_WRITABLE;
    }
    int fd = ::open(temp_.c_str(), O_RDWR);
    bool synced = fd >= 0 && (!replacing_ || ::fsync(fd) == 0);
    // Saved at once, because close() may change errno before the message is built.
    int err = errno;
    if (fd >= 0) ::close(fd);
    if (!synced) {
        error = "cannot write " + quoted(target_) + ": " + std::strerror(err);
        discard();
        return HOST_FILE_NOT_WRITABLE;
    }
    // mkstemp makes the file private; give it the mode a new file gets.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp_.c_str(), 0666 & ~mask);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = "cannot write " + quoted(target_) + ": " + std::strerror(errno);
        discard();
        return HOST_FILE_NOT_WRITABLE;
    }
    // With the name cleared, the destructor has nothing to unlink and a second commit() fails
    // instead of renaming again.
    temp_.clear();
    committed_ = true;
    return 0;
}

void OutputFile::discard() {
    if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace orvo::host
