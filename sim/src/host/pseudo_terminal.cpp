/*
 * Sets up the terminal in the constructor, in order: the master, the slave's path, the slave in
 * raw mode, then the link. A step that throws first closes what was opened, because the destructor
 * does not run for an object whose constructor threw. The destructor removes the link and closes
 * both ends.
 */
#include "host/pseudo_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {
std::runtime_error failure(const std::string& what) { return std::runtime_error(what + ": " + std::strerror(errno)); }
}  // namespace

PseudoTerminal::PseudoTerminal(std::string link) : link_(std::move(link)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) throw failure("cannot create a pseudo-terminal");
    const char* name = nullptr;
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || !(name = ::ptsname(master_))) {
        ::close(master_);
        throw failure("cannot set up the pseudo-terminal");
    }
    // ptsname() returns a buffer that a later call may overwrite, hence the copy.
    path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios mode;
    if (slave_ >= 0 && ::tcgetattr(slave_, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(slave_, TCSANOW, &mode);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    struct stat existing;
    // lstat() looks at the link itself, so a dangling one also counts as existing and is replaced.
    if (::lstat(link_.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            errno = EEXIST;
            ::close(master_);
            if (slave_ >= 0) ::close(slave_);
            throw failure("--console-pty: " + link_ + " exists and is not a symbolic link");
        }
        ::unlink(link_.c_str());
    }
    if (::symlink(path_.c_str(), link_.c_str()) != 0) {
        ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        throw failure("--console-pty: cannot create " + link_);
    }
}

PseudoTerminal::~PseudoTerminal() {
    // Only our own link goes: something else may have replaced it meanwhile.
    char target[256];
    ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
    // readlink() adds no terminating null, so n has to give the length.
    if (n > 0 && path_ == std::string(target, size_t(n))) ::unlink(link_.c_str());
    if (slave_ >= 0) ::close(slave_);
    ::close(master_);
}

}  // namespace sim
